import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { stubNative, type Call } from '../testing/native-stub';
import { listen } from './events';

let calls: Call[];
let consoleError: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
  calls = stubNative();
  consoleError = vi.spyOn(console, 'error').mockImplementation(() => undefined);
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

// Delivers a batch the way the native side does.
function deliver(...items: { event: string; payload?: unknown }[]): void {
  globalThis.__quillaryReceive?.(JSON.stringify(items));
}

// Lets rejected shell:listen/unlisten calls settle.
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('subscribing', () => {
  it('tells the native side on the first listener and after the last one leaves', () => {
    const a = listen('sub-a', () => undefined);
    const b = listen('sub-a', () => undefined);
    const other = listen('sub-b', () => undefined);
    expect(calls).toEqual([
      { cmd: 'shell:listen', args: { event: 'sub-a' } },
      { cmd: 'shell:listen', args: { event: 'sub-b' } },
    ]);

    a();
    expect(calls).toHaveLength(2);
    b();
    b();
    a();
    other();
    expect(calls.slice(2)).toEqual([
      { cmd: 'shell:unlisten', args: { event: 'sub-a' } },
      { cmd: 'shell:unlisten', args: { event: 'sub-b' } },
    ]);

    // A stale unsubscribe must not detach a later subscriber.
    const received: unknown[] = [];
    listen('sub-a', (p) => received.push(p));
    a();
    deliver({ event: 'sub-a', payload: 1 });
    expect(received).toEqual([1]);
    expect(calls.slice(4)).toEqual([{ cmd: 'shell:listen', args: { event: 'sub-a' } }]);
  });

  it('logs instead of throwing when the native side refuses or is absent', async () => {
    stubNative(() => JSON.stringify({ ok: false, error: 'unknown event' }));
    const off = listen('sub-refused', () => undefined);
    vi.stubGlobal('webkit', undefined);
    off();
    await settle();
    const logged = consoleError.mock.calls.map((args) => args.join(' ')).sort();
    expect(logged).toEqual([
      'shell:listen "sub-refused" failed: unknown event',
      'shell:unlisten "sub-refused" failed: Native bridge unavailable',
    ]);
  });
});

describe('receiving', () => {
  it('calls every handler of each event in subscription order, batch in order', () => {
    const seen: string[] = [];
    const offs = [
      listen<number>('recv-x', (n) => seen.push(`x1:${n}`)),
      listen<number>('recv-y', (n) => seen.push(`y:${n}`)),
      listen<number>('recv-x', (n) => seen.push(`x2:${n}`)),
    ];
    deliver(
      { event: 'recv-x', payload: 1 },
      { event: 'recv-y', payload: 2 },
      { event: 'recv-nobody', payload: 3 },
      { event: 'recv-x', payload: 4 },
    );
    expect(seen).toEqual(['x1:1', 'x2:1', 'y:2', 'x1:4', 'x2:4']);
    offs.forEach((off) => off());
  });

  it('isolates a throwing handler from the others and from later events', () => {
    const seen: unknown[] = [];
    const offs = [
      listen('recv-throw', () => {
        throw new Error('boom');
      }),
      listen('recv-throw', (p) => seen.push(p)),
    ];
    deliver({ event: 'recv-throw', payload: 'a' }, { event: 'recv-throw', payload: 'b' });
    expect(seen).toEqual(['a', 'b']);
    expect(consoleError).toHaveBeenCalledTimes(2);
    offs.forEach((off) => off());
  });

  it('does not call a handler unsubscribed during dispatch', () => {
    const seen: string[] = [];
    const offFirst = listen('recv-unsub', () => {
      seen.push('first');
      offFirst();
      offSecond();
    });
    const offSecond = listen('recv-unsub', () => seen.push('second'));
    const offThird = listen('recv-unsub', () => seen.push('third'));
    deliver({ event: 'recv-unsub' }, { event: 'recv-unsub' });
    expect(seen).toEqual(['first', 'third', 'third']);
    offThird();
  });

  it.each([
    ['text that is not JSON', 'not json'],
    ['a non-array batch', '{"event":"recv-bad","payload":1}'],
    ['malformed items', '[null, 5, {"payload":1}, {"event":7}]'],
  ])('drops %s without throwing', (_, batch) => {
    const handler = vi.fn();
    const off = listen('recv-bad', handler);
    expect(() => globalThis.__quillaryReceive?.(batch)).not.toThrow();
    expect(handler).not.toHaveBeenCalled();
    expect(consoleError).toHaveBeenCalled();
    off();
  });

  it('keeps the receiver fixed on the global object', () => {
    const descriptor = Object.getOwnPropertyDescriptor(globalThis, '__quillaryReceive');
    expect(descriptor).toMatchObject({ enumerable: false, writable: false });
    expect(typeof descriptor?.value).toBe('function');
  });
});
