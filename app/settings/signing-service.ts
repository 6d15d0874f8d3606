// The signing service a newly switched-on folder uses, fixed when the page is built from
// VITE_SIGNING_SERVICE_URL; the placeholder stands in until a release sets it.
const configured = import.meta.env.VITE_SIGNING_SERVICE_URL?.trim();

export const defaultSigningServiceUrl = configured || 'https://sign.vossara.example';
