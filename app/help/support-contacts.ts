// Support contacts are fixed when the page is built, from VITE_SUPPORT_* in the build's
// environment; the placeholders stand in until a release sets them.
export type SupportContacts = {
  lineName: string;
  lineUrl: string;
  email: string;
};

function setting(value: string | undefined, fallback: string): string {
  const trimmed = value?.trim();
  return trimmed ? trimmed : fallback;
}

export const supportContacts: SupportContacts = {
  lineName: setting(import.meta.env.VITE_SUPPORT_LINE_NAME, '@vossara'),
  lineUrl: setting(import.meta.env.VITE_SUPPORT_LINE_URL, 'https://line.me/R/ti/p/@vossara'),
  email: setting(import.meta.env.VITE_SUPPORT_EMAIL, 'support@vossara.example'),
};
