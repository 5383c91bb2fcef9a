// Sole channel to the native side. Rejections are plain strings so callers
// can show or log them as they are.

// One place that rejects with a string: the native contract, not an oversight.
function fail(message: string): Promise<never> {
  // eslint-disable-next-line @typescript-eslint/prefer-promise-reject-errors
  return Promise.reject(message);
}

function describe(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error instanceof Error) return error.message;
  return String(error);
}

function unwrap<T>(cmd: string, reply: unknown): Promise<T> {
  if (typeof reply !== 'string') {
    return fail(`Malformed reply to "${cmd}": expected JSON text, got ${typeof reply}`);
  }
  let envelope: unknown;
  try {
    envelope = JSON.parse(reply);
  } catch {
    return fail(`Malformed reply to "${cmd}": not JSON`);
  }
  if (typeof envelope === 'object' && envelope !== null && 'ok' in envelope) {
    if (envelope.ok === true) {
      const value = 'value' in envelope ? envelope.value : undefined;
      return Promise.resolve((value ?? null) as T);
    }
    if (envelope.ok === false && 'error' in envelope && typeof envelope.error === 'string') {
      return fail(envelope.error);
    }
  }
  return fail(`Malformed reply to "${cmd}": not a result envelope`);
}

export function invoke<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  const handler = globalThis.webkit?.messageHandlers?.quillary;
  if (!handler) return fail('Native bridge unavailable');
  let sent: Promise<unknown>;
  try {
    sent = handler.postMessage(JSON.stringify({ cmd, args }));
  } catch (error) {
    return fail(`Could not send "${cmd}": ${describe(error)}`);
  }
  return Promise.resolve(sent).then(
    (reply) => unwrap<T>(cmd, reply),
    (error: unknown) => fail(`No reply to "${cmd}": ${describe(error)}`),
  );
}
