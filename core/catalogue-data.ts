// The catalogue rows shipped with the program, in packaged order.
import rows from '../assets/catalogue.json';
import type { CatalogueItem } from './catalogue';

export const catalogueRows: readonly CatalogueItem[] = rows;
