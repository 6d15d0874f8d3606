/// <reference types="vite/client" />

// Build-time settings, from the build's environment.
interface ImportMetaEnv {
  readonly VITE_SUPPORT_LINE_NAME?: string;
  readonly VITE_SUPPORT_LINE_URL?: string;
  readonly VITE_SUPPORT_EMAIL?: string;
  readonly VITE_SIGNING_SERVICE_URL?: string;
}

interface ImportMeta {
  readonly env: ImportMetaEnv;
}
