import { renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { commandsOf, fakeWindowHost } from '../../platform/testing';
import { useUnsavedEdits } from '../../state/unsaved-edits';
import { askBeforeLeaving, closeQuestion } from './ask-before-leaving';

let stop: () => void = () => {};

afterEach(() => {
  stop();
  vi.restoreAllMocks();
});

// A screen that holds unsaved edits while `unsaved` is true.
function screen(unsaved: boolean) {
  const shown = renderHook(({ edited }) => useUnsavedEdits(edited), {
    initialProps: { edited: unsaved },
  });
  return { edit: (edited: boolean) => shown.rerender({ edited }), ...shown };
}

// What the browser would do with a reload now: whether a handler is there and whether it asks.
function reload() {
  const event = new Event('beforeunload', { cancelable: true });
  window.dispatchEvent(event);
  return event.defaultPrevented;
}

describe('in a plain browser', () => {
  // The beforeunload handlers in place, as the browser keeps them.
  const handlers = new Set<unknown>();
  const installed = () => handlers.size;
  beforeEach(() => {
    handlers.clear();
    const add = window.addEventListener.bind(window);
    const remove = window.removeEventListener.bind(window);
    vi.spyOn(window, 'addEventListener').mockImplementation((type, listener, options) => {
      if (type === 'beforeunload') handlers.add(listener);
      add(type, listener, options);
    });
    vi.spyOn(window, 'removeEventListener').mockImplementation((type, listener, options) => {
      if (type === 'beforeunload') handlers.delete(listener);
      remove(type, listener, options);
    });
  });

  test('a reload asks exactly while something is unsaved, and nothing listens otherwise', () => {
    stop = askBeforeLeaving();
    expect([installed(), reload()]).toEqual([0, false]);

    const editor = screen(true);
    const dialog = screen(true);
    expect([installed(), reload()]).toEqual([1, true]);

    editor.edit(false);
    expect(reload()).toBe(true);
    dialog.unmount();
    expect([installed(), reload()]).toEqual([0, false]);

    editor.edit(true);
    expect(reload()).toBe(true);
    stop();
    expect([installed(), reload()]).toEqual([0, false]);
    editor.unmount();
  });

  test('edits already unsaved when it starts are guarded at once', () => {
    const editor = screen(true);
    stop = askBeforeLeaving();
    expect(reload()).toBe(true);
    editor.unmount();
    expect(reload()).toBe(false);
  });

  test('never asks the window to close: there is no host', () => {
    const confirm = vi.spyOn(window, 'confirm');
    stop = askBeforeLeaving();
    const editor = screen(true);
    window.dispatchEvent(new CustomEvent('vossara:close-requested'));
    expect(confirm).not.toHaveBeenCalled();
    editor.unmount();
  });
});

describe('in the desktop program', () => {
  test('the host is told whether to guard the close, at start and at every change', () => {
    const host = fakeWindowHost();
    stop = askBeforeLeaving();
    expect(host.invoke.mock.calls).toEqual([['plugin:window|guard_close', { guard: false }]]);

    const editor = screen(true);
    expect(host.guard()).toBe(true);
    const settings = screen(true);
    editor.unmount();
    expect(host.guard()).toBe(true);
    settings.edit(false);
    expect(host.guard()).toBe(false);
    expect(commandsOf(host.invoke)).toEqual(Array(3).fill('plugin:window|guard_close'));
    settings.unmount();
  });

  test.each([
    {
      story: 'unsaved, the user confirms: the window closes',
      unsaved: true,
      answer: true,
      asked: true,
      sent: ['plugin:window|close', undefined],
    },
    {
      story: 'unsaved, the user declines: the window stays and stays guarded',
      unsaved: true,
      answer: false,
      asked: true,
      sent: ['plugin:window|guard_close', { guard: true }],
    },
    {
      story: 'saved before the request came: closes without asking',
      unsaved: false,
      answer: false,
      asked: false,
      sent: ['plugin:window|close', undefined],
    },
  ])('a close request — $story', ({ unsaved, answer, asked, sent }) => {
    const host = fakeWindowHost();
    const editor = screen(unsaved);
    stop = askBeforeLeaving();
    const confirm = vi.spyOn(window, 'confirm').mockReturnValue(answer);
    host.invoke.mockClear();

    host.requestClose();

    expect(confirm.mock.calls).toEqual(asked ? [[closeQuestion]] : []);
    expect(host.invoke.mock.calls).toEqual([sent]);
    editor.unmount();
  });

  test('stopped, it answers no close request and tells the host nothing more', () => {
    const host = fakeWindowHost();
    stop = askBeforeLeaving();
    stop();
    host.invoke.mockClear();
    const editor = screen(true);
    host.requestClose();
    expect(host.invoke).not.toHaveBeenCalled();
    editor.unmount();
  });
});
