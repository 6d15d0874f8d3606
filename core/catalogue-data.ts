// The catalogue rows shipped with the program, in packaged order: the file chosen at build time
// (VCM_CATALOGUE, else assets/catalogue.json), which the build has already checked row by row.
import rows from 'virtual:catalogue';
import type { CatalogueItem } from './catalogue';

export const catalogueRows = rows as readonly CatalogueItem[];
