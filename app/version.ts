export const APP_VERSION = '1.1.5';
