import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { registerServiceWorker } from '../platform/service-worker';
import { App } from './App';
import { askBeforeLeaving } from './shell/ask-before-leaving';
import '../ui/tokens.css';

const container = document.getElementById('root');
if (!container) throw new Error('找不到 #root 元素');

askBeforeLeaving();
registerServiceWorker();

createRoot(container).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
