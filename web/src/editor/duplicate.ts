/** A selection in Monaco's 1-based line and column coordinates. */
export interface SelectionRange {
  readonly startLineNumber: number;
  readonly startColumn: number;
  readonly endLineNumber: number;
  readonly endColumn: number;
}

export interface TextPosition {
  readonly lineNumber: number;
  readonly column: number;
}

export interface DuplicationPlan {
  /** Copies to insert at the end of their selection, last in the document first. */
  readonly insertions: readonly { readonly at: TextPosition; readonly text: string }[];
  /** One cursor at the end of each copy, as the text stands after all insertions. */
  readonly cursors: readonly TextPosition[];
}

interface Insertion {
  readonly at: TextPosition;
  readonly text: string;
  readonly lines: readonly string[];
}

function isEmpty(range: SelectionRange): boolean {
  return range.startLineNumber === range.endLineNumber && range.startColumn === range.endColumn;
}

function before(a: TextPosition, b: TextPosition): boolean {
  return a.lineNumber < b.lineNumber || (a.lineNumber === b.lineNumber && a.column < b.column);
}

// Where a position of the original text ends up once every insertion that
// lies before it has been made.
function shifted(position: TextPosition, insertions: readonly Insertion[]): TextPosition {
  const earlier = insertions
    .filter((insertion) => before(insertion.at, position))
    .sort((a, b) => (before(a.at, b.at) ? -1 : 1));
  let lineNumber = position.lineNumber;
  let column = position.column;
  // Insertions on the same line are taken left to right: a copy with line
  // breaks restarts the column count after its last line.
  for (const insertion of earlier) {
    lineNumber += insertion.lines.length - 1;
    if (insertion.at.lineNumber !== position.lineNumber) continue;
    if (insertion.lines.length > 1) {
      column = insertion.lines.at(-1)!.length + 1 + (position.column - insertion.at.column);
    } else {
      column += insertion.text.length;
    }
  }
  return { lineNumber, column };
}

/**
 * Plans the duplication of every non-empty selection right after itself.
 * Returns null when there is nothing to duplicate.
 */
export function planDuplication(
  selections: readonly SelectionRange[],
  textOf: (selection: SelectionRange) => string,
): DuplicationPlan | null {
  const ordered = [...selections].sort(
    (a, b) => b.endLineNumber - a.endLineNumber || b.endColumn - a.endColumn,
  );
  const insertions: Insertion[] = [];
  for (const selection of ordered) {
    if (isEmpty(selection)) continue;
    const text = textOf(selection);
    insertions.push({
      at: { lineNumber: selection.endLineNumber, column: selection.endColumn },
      text,
      lines: text.split(/\r\n|\r|\n/),
    });
  }
  if (insertions.length === 0) return null;
  const cursors = insertions.map((insertion) => {
    const start = shifted(insertion.at, insertions);
    return insertion.lines.length === 1
      ? { lineNumber: start.lineNumber, column: start.column + insertion.text.length }
      : {
          lineNumber: start.lineNumber + insertion.lines.length - 1,
          column: insertion.lines.at(-1)!.length + 1,
        };
  });
  return { insertions: insertions.map(({ at, text }) => ({ at, text })), cursors };
}
