// Types of the signing service harness, for the browser tests.
import type { Agent } from 'node:http';

export const serviceExecutable: string;
export function freePort(): Promise<number>;
export function newDataFolder(): Promise<string>;
export function removeDataFolder(data: string): Promise<void>;
export function newKey(): string;
export function addKey(data: string, key: string): Promise<void>;
export function request(
  url: string,
  method: string,
  pathname: string,
  options?: { key?: string; body?: unknown; agent?: Agent; timeoutMs?: number },
  // biome-ignore lint/suspicious/noExplicitAny: replies are whatever JSON the service sends
): Promise<{ status: number; body: any }>;
export type RunningService = {
  url: string;
  port: number;
  data: string;
  pid: number;
  log(): string;
  ended: Promise<{ code: number | null; signal: string | null }>;
  stop(signal?: string): Promise<{ code: number | null; signal: string | null }>;
};
export function startService(options?: {
  data?: string;
  openEnrolment?: boolean;
  timeoutMs?: number;
}): Promise<RunningService>;
export function residentKiB(pid: number): number;
export function quotePayload(n?: number): {
  company: Record<string, string>;
  customerName: string;
  caseId: string;
  quote: {
    number: string;
    title: string;
    total: number;
    items: Array<Record<string, string | number>>;
    [key: string]: unknown;
  };
  terms: string[];
};
