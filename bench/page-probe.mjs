// What the page benchmarks share: a probe that times an action in the page from the user's
// event to the last change with its layout done, and the scripts the actions run.

// Defines window.__benchSettle(action): runs the action and resolves, once the
// page has been quiet for a while, with the milliseconds from the action to
// the end of the last change (layout included).
export function installProbe() {
  window.__benchSettle = (action) =>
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
        if (performance.now() - quietSince > 150) {
          observer.disconnect();
          resolve(last - start);
        } else setTimeout(check, 10);
      };
      setTimeout(check, 10);
    });
}

// The action goes in as the script's own text: the page's rules forbid it to compile strings
// (no eval, no new Function), while the driver's scripts are not the page's.
export async function settle(browser, script, ...args) {
  return browser.executeAsync(
    `const params = arguments[0];
     const done = arguments[arguments.length - 1];
     window.__benchSettle(() => {${script}}).then(done);`,
    args,
  );
}

export const clickButtonScript = `
  const wanted = params[0];
  const button = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === wanted);
  if (!button) throw new Error('no button ' + wanted);
  button.click();
`;
