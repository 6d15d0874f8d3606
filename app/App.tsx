import { useLayoutEffect } from 'react';
import { AppProvider, useStore } from '../state/AppProvider';
import type { AppEnvironment } from '../state/app-store';
import { BrokenDocument } from './setup/BrokenDocument';
import { MissingFolder } from './setup/MissingFolder';
import { SetupWizard } from './setup/SetupWizard';
import { MainLayout } from './shell/MainLayout';
import { Notices } from './shell/Notices';
import { applyTextSize, readTextSize } from './shell/text-size';
import { UpdateBanner } from './shell/UpdateBanner';
import './shell/shell.css';

function Frame() {
  const { ready, root, initialized, missingRoot, brokenDocument } = useStore();
  useLayoutEffect(() => applyTextSize(readTextSize()), []);
  if (!ready) return <div className="frame-loading">載入中…</div>;
  if (!root && brokenDocument) {
    return (
      <>
        <BrokenDocument />
        <Notices />
      </>
    );
  }
  if (!root && missingRoot) {
    return (
      <>
        <MissingFolder />
        <Notices />
      </>
    );
  }
  if (!root || !initialized) {
    return (
      <>
        <SetupWizard />
        <Notices />
      </>
    );
  }
  return <MainLayout banner={<UpdateBanner />} />;
}

export function App({ environment }: { environment?: () => AppEnvironment }) {
  return (
    <AppProvider environment={environment}>
      <Frame />
    </AppProvider>
  );
}
