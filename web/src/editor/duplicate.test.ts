import { describe, expect, it } from 'vitest';
import { planDuplication, type SelectionRange, type TextPosition } from './duplicate';

const range = (sl: number, sc: number, el: number, ec: number): SelectionRange => ({
  startLineNumber: sl,
  startColumn: sc,
  endLineNumber: el,
  endColumn: ec,
});

// A plain-string model of the document, to check plans against real text.
function offsetOf(text: string, { lineNumber, column }: TextPosition): number {
  const lines = text.split('\n');
  let offset = 0;
  for (let i = 0; i < lineNumber - 1; i++) offset += lines[i]!.length + 1;
  return offset + column - 1;
}

function textIn(text: string, selection: SelectionRange): string {
  const start = offsetOf(text, {
    lineNumber: selection.startLineNumber,
    column: selection.startColumn,
  });
  const end = offsetOf(text, { lineNumber: selection.endLineNumber, column: selection.endColumn });
  return text.slice(start, end);
}

function duplicate(text: string, selections: SelectionRange[]) {
  const plan = planDuplication(selections, (s) => textIn(text, s));
  if (!plan) return null;
  let result = text;
  // Insertions come last-first, so earlier offsets stay valid.
  for (const { at, text: copy } of plan.insertions) {
    const offset = offsetOf(text, at);
    result = result.slice(0, offset) + copy + result.slice(offset);
  }
  return { text: result, cursors: plan.cursors.map((c) => [c.lineNumber, c.column]) };
}

describe('planDuplication', () => {
  it.each([
    [
      'one word',
      'line one\nline two\n    foo bar',
      [range(3, 5, 3, 8)],
      'line one\nline two\n    foofoo bar',
      [[3, 11]],
    ],
    [
      'a two-line selection',
      'x\nhello\nab\n',
      [range(2, 3, 3, 3)],
      'x\nhello\nabllo\nab\n',
      [[4, 3]],
    ],
    [
      'two selections on one line',
      'ab cd',
      [range(1, 1, 1, 3), range(1, 4, 1, 6)],
      'abab cdcd',
      [
        [1, 10],
        [1, 5],
      ],
    ],
    [
      'a multi-line copy before another selection on its last line',
      'ab\ncd ef',
      [range(1, 1, 2, 3), range(2, 4, 2, 6)],
      'ab\ncdab\ncd efef',
      [
        [3, 8],
        [3, 3],
      ],
    ],
    [
      'a selection made backwards',
      'abc',
      [{ startLineNumber: 1, startColumn: 1, endLineNumber: 1, endColumn: 3 }],
      'ababc',
      [[1, 5]],
    ],
  ])('duplicates %s after itself', (_, text, selections, expected, cursors) => {
    expect(duplicate(text, selections)).toEqual({ text: expected, cursors });
  });

  it('skips empty selections, and plans nothing when all are empty', () => {
    expect(planDuplication([range(1, 2, 1, 2), range(3, 1, 3, 1)], () => 'x')).toBeNull();
    expect(duplicate('ab cd', [range(1, 1, 1, 1), range(1, 4, 1, 6)])).toEqual({
      text: 'ab cdcd',
      cursors: [[1, 8]],
    });
  });

  it('puts every cursor right after its copy, for any set of disjoint selections', () => {
    const lines = ['alpha beta', 'gamma', '', 'delta epsilon zeta', 'eta'];
    const text = lines.join('\n');
    let seed = 7;
    const random = (n: number) => (seed = (seed * 48271) % 2147483647) % n;
    for (let round = 0; round < 200; round++) {
      // Cut the document at sorted random offsets into disjoint selections.
      const cuts = [...new Set(Array.from({ length: 6 }, () => random(text.length + 1)))].sort(
        (a, b) => a - b,
      );
      const selections: SelectionRange[] = [];
      for (let i = 0; i + 1 < cuts.length; i += 2) {
        const position = (offset: number): TextPosition => {
          const before = text.slice(0, offset).split('\n');
          return { lineNumber: before.length, column: before.at(-1)!.length + 1 };
        };
        const start = position(cuts[i]!);
        const end = position(cuts[i + 1]!);
        selections.push(range(start.lineNumber, start.column, end.lineNumber, end.column));
      }
      const result = duplicate(text, selections);
      if (!result) continue;
      const plan = planDuplication(selections, (s) => textIn(text, s))!;
      plan.insertions.forEach(({ text: copy }, i) => {
        const [lineNumber, column] = result.cursors[i]!;
        const end = offsetOf(result.text, { lineNumber: lineNumber!, column: column! });
        expect(result.text.slice(end - copy.length * 2, end)).toBe(copy + copy);
      });
    }
  });
});
