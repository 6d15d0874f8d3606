import { useState } from 'react';

// One attempt at a time for a screen's buttons (retry, choose another folder): busy while it runs.
export function useAttempt(): {
  busy: boolean;
  attempt: (action: () => Promise<void>) => Promise<void>;
} {
  const [busy, setBusy] = useState(false);
  async function attempt(action: () => Promise<void>) {
    setBusy(true);
    try {
      await action();
    } finally {
      setBusy(false);
    }
  }
  return { busy, attempt };
}
