import type * as Monaco from 'monaco-editor';

export type MonacoApi = typeof Monaco;

let loading: Promise<MonacoApi> | undefined;

/** Monaco's namespace, loaded on first use; every caller shares one load. */
export function loadMonaco(): Promise<MonacoApi> {
  loading ??= import('./monaco-runtime').then((runtime) => runtime.monaco);
  return loading;
}
