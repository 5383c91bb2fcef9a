import { invoke } from './bridge';

export type UnlistenFn = () => void;

interface Subscription {
  readonly handler: (payload: unknown) => void;
  active: boolean;
}

const subscriptions = new Map<string, Set<Subscription>>();

// The native side only delivers events the page has asked for, so the first
// and last subscriber of a name tell it. Failures must not reach the caller.
function tellNative(cmd: 'shell:listen' | 'shell:unlisten', event: string): void {
  invoke(cmd, { event }).catch((error: unknown) => {
    console.error(`${cmd} "${event}" failed:`, error);
  });
}

export function listen<T>(event: string, handler: (payload: T) => void): UnlistenFn {
  let group = subscriptions.get(event);
  if (!group) {
    group = new Set();
    subscriptions.set(event, group);
    tellNative('shell:listen', event);
  }
  const subscription: Subscription = {
    handler: handler as (payload: unknown) => void,
    active: true,
  };
  group.add(subscription);
  const owner = group;
  return () => {
    if (!subscription.active) return;
    subscription.active = false;
    owner.delete(subscription);
    if (owner.size === 0) {
      subscriptions.delete(event);
      tellNative('shell:unlisten', event);
    }
  };
}

function dispatch(event: string, payload: unknown): void {
  const group = subscriptions.get(event);
  if (!group) return;
  // A copy, so handlers may subscribe or unsubscribe while we iterate.
  for (const subscription of [...group]) {
    if (!subscription.active) continue;
    try {
      subscription.handler(payload);
    } catch (error) {
      console.error(`Handler for "${event}" threw:`, error);
    }
  }
}

function receive(batch: string): void {
  let items: unknown;
  try {
    items = JSON.parse(batch);
  } catch (error) {
    console.error('Dropped an event batch that is not JSON:', error);
    return;
  }
  if (!Array.isArray(items)) {
    console.error('Dropped an event batch that is not an array');
    return;
  }
  for (const item of items as unknown[]) {
    if (typeof item === 'object' && item !== null && 'event' in item) {
      const { event } = item;
      if (typeof event === 'string') {
        dispatch(event, 'payload' in item ? item.payload : null);
        continue;
      }
    }
    console.error('Dropped a malformed event:', item);
  }
}

Object.defineProperty(globalThis, '__quillaryReceive', {
  value: receive,
  enumerable: false,
  writable: false,
});
