export function coreBundle(): Promise<string>;
export function loadCore(): Promise<Record<string, unknown>>;
export function startHostWithCore(options?: Record<string, unknown>): Promise<unknown>;
