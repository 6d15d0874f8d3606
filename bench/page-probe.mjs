// What the page benchmarks share: a probe that times an action in the page from the user's
// event to the last change with its layout done, and the scripts the actions run.

// Defines window.__benchSettle(action, until): runs the action and resolves, once the
// page has been quiet for a while, with the milliseconds from the action to
// the end of the last change (layout included). With `until`, a selector, the
// page counts as quiet only once that is shown: a screen whose script is still
// loading is quiet behind its "loading" text. -1 when it never shows.
export function installProbe() {
  window.__benchSettle = (action, until) =>
    new Promise((resolve) => {
      let last = 0;
      const observer = new MutationObserver(() => {
        void document.body.offsetHeight;
        last = performance.now();
      });
      observer.observe(document.body, {
        subtree: true,
        childList: true,
        characterData: true,
        attributes: true,
      });
      const start = performance.now();
      action();
      void document.body.offsetHeight;
      last = Math.max(last, performance.now());
      let quietSince = performance.now();
      let seen = last;
      const check = () => {
        if (last !== seen) {
          seen = last;
          quietSince = performance.now();
        }
        const shown = !until || document.querySelector(until);
        if (shown && performance.now() - quietSince > 150) {
          observer.disconnect();
          resolve(last - start);
        } else if (until && performance.now() - start > 20000) {
          observer.disconnect();
          resolve(-1);
        } else setTimeout(check, 10);
      };
      setTimeout(check, 10);
    });
}

// The action goes in as the script's own text: the page's rules forbid it to compile strings
// (no eval, no new Function), while the driver's scripts are not the page's.
export async function settle(browser, script, ...args) {
  return settleOn(browser, null, script, ...args);
}

// As settle, the change ending only once `selector` is shown; fails when it never is.
export async function settleOn(browser, selector, script, ...args) {
  const ms = await browser.executeAsync(
    `const params = arguments[0];
     const done = arguments[arguments.length - 1];
     window.__benchSettle(() => {${script}}, arguments[1]).then(done);`,
    args,
    selector,
  );
  if (ms < 0) throw new Error(`${selector} was not shown after the action`);
  return ms;
}

export const clickButtonScript = `
  const wanted = params[0];
  const button = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === wanted);
  if (!button) throw new Error('no button ' + wanted);
  button.click();
`;
