/// <reference types="vite/client" />

// Build-time settings; values come from .env, overridden by the build's environment.
interface ImportMetaEnv {
  readonly VITE_SUPPORT_LINE_NAME?: string;
  readonly VITE_SUPPORT_LINE_URL?: string;
  readonly VITE_SUPPORT_EMAIL?: string;
}

interface ImportMeta {
  readonly env: ImportMetaEnv;
}
