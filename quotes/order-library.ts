// A product the business orders, stored in order-library.json or merged in from the catalogue.
export type { OrderLibraryItem } from '../core/records';
