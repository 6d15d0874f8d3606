import '@testing-library/jest-dom/vitest';
import { cleanup, configure } from '@testing-library/react';
import { afterEach } from 'vitest';

// findBy and waitFor wait for the state they look for; a loaded machine (or the first load of a
// lazily imported screen) may take well over the default second to get there.
configure({ asyncUtilTimeout: 10000 });

// Without vitest globals Testing Library cannot register its own cleanup.
afterEach(() => {
  cleanup();
  if (typeof window !== 'undefined') delete window.__HOST_INTERNALS__;
});
