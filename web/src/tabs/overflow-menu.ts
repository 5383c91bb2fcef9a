/** Where a menu opened at (x, y) goes so that it ends at least 4 px inside the window. */
export function placeMenu(
  x: number,
  y: number,
  menu: { width: number; height: number },
  view: { width: number; height: number },
): { left: number; top: number } {
  return {
    left: Math.min(x, view.width - menu.width - 4),
    top: Math.min(y, view.height - menu.height - 4),
  };
}

/** Turning the wheel over the strip scrolls it sideways; Shift leaves it to the web view. */
export function setupWheelScrolling(strip: HTMLElement): void {
  strip.addEventListener(
    'wheel',
    (event) => {
      if (event.deltaY === 0 || event.shiftKey) return;
      event.preventDefault();
      strip.scrollLeft += event.deltaY;
    },
    { passive: false },
  );
}
