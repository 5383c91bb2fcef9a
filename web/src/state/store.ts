export type Listener<S> = (state: S) => void;

/**
 * Observable state holder. The state object is never changed in place: every
 * change replaces it, so a listener may keep the object it was given.
 */
export class Store<S extends object> {
  private state: S;
  private readonly listeners = new Set<Listener<S>>();

  constructor(initialState: S) {
    this.state = initialState;
  }

  getState(): S {
    return this.state;
  }

  /** Shallow-merges the change and notifies, whether or not a value changed. */
  setState(partial: Partial<S>): void {
    this.state = { ...this.state, ...partial };
    this.notifyListeners();
  }

  subscribe(listener: Listener<S>): () => void {
    this.listeners.add(listener);
    return () => {
      this.listeners.delete(listener);
    };
  }

  notifyListeners(): void {
    // A copy, so a listener may subscribe or unsubscribe while we iterate.
    for (const listener of [...this.listeners]) {
      if (!this.listeners.has(listener)) continue;
      // A listener may change the store again; later listeners then get the
      // newest state rather than a stale one.
      try {
        listener(this.state);
      } catch (error) {
        // One faulty subscriber must not starve the others or the caller.
        console.error('Store listener failed:', error);
      }
    }
  }

  select<T>(selector: (state: S) => T): T {
    return selector(this.state);
  }
}
