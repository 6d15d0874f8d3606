export function coreBundle(): Promise<string>;
export function loadCore(): Promise<Record<string, unknown>>;
