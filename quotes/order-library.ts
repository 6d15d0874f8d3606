// A product the business orders, stored in order-library.json or merged in from the catalogue.
import type { OrderItemType } from '../core/records';

export type OrderLibraryItem = {
  id: string;
  type: OrderItemType;
  supplierName: string;
  brand: string;
  series: string;
  productName: string;
  productCode: string;
  colorCode: string;
  unit: string;
  orderSpec: string;
  note: string;
  // Absent on items made by hand until the price field is first edited.
  publicListPrice?: number | null;
  publicListPriceUnit?: string;
  active: boolean;
  createdAt: string;
  updatedAt: string;
};
