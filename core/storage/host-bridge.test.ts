import { describe, expect, it, vi } from 'vitest';
import { hostBridge, invoke, isDesktop, NOT_DESKTOP_MESSAGE } from './host-bridge';

describe('host bridge', () => {
  it('rejects with a readable message when there is no bridge', async () => {
    expect(isDesktop()).toBe(false);
    await expect(invoke('cases.list')).rejects.toThrow('此功能只在桌面程式中提供');
  });

  it('forwards the command and arguments and resolves with the host answer', async () => {
    const hostInvoke = vi.fn(async () => ({ id: 7 }));
    window.__HOST_INTERNALS__ = { invoke: hostInvoke };
    expect(isDesktop()).toBe(true);
    await expect(invoke<{ id: number }>('cases.get', { id: 7 })).resolves.toEqual({ id: 7 });
    expect(hostInvoke).toHaveBeenCalledExactlyOnceWith('cases.get', { id: 7 });
  });

  it('passes host failures through unchanged', async () => {
    const failure = new Error('磁碟已滿');
    window.__HOST_INTERNALS__ = { invoke: () => Promise.reject(failure) };
    await expect(invoke('cases.save', {})).rejects.toBe(failure);
  });

  it.each([
    { label: 'null', value: null },
    { label: 'object without invoke', value: {} },
    { label: 'invoke that is not a function', value: { invoke: 'yes' } },
  ])('ignores a malformed bridge ($label)', async ({ value }) => {
    (window as unknown as Record<string, unknown>).__HOST_INTERNALS__ = value;
    expect(hostBridge()).toBeUndefined();
    await expect(invoke('cases.list')).rejects.toThrow(NOT_DESKTOP_MESSAGE);
  });
});
