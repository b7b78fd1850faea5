// Where an answer appears on screen, as the user sees it.

// Shrinks the window to end just below the element of `selector` at the top of the page,
// so that whatever appears under that element would start out of view.
export async function windowEndingBelow(page, selector) {
  const bottom = await page.$eval(selector, (node) => node.getBoundingClientRect().bottom + window.scrollY);
  await page.setViewportSize({ width: page.viewportSize().width, height: Math.ceil(bottom) + 4 });
  await page.evaluate(() => window.scrollTo(0, 0));
}

// The message of `selector` as placed against the control of `control` that brought it:
// its text, whether it is wholly in the window, and whether it stands right under the
// control, overlapping it sideways.
export function messageUnder(page, control, selector) {
  return page.evaluate(
    ([controlSelector, messageSelector]) => {
      const anchor = document.querySelector(controlSelector).getBoundingClientRect();
      const message = document.querySelector(messageSelector);
      const box = message.getBoundingClientRect();
      const gap = box.top - anchor.bottom;
      return {
        text: message.textContent,
        inView: message.checkVisibility() && box.top >= 0 && box.bottom <= window.innerHeight,
        underControl: gap >= 0 && gap < 24 && box.left < anchor.right && box.right > anchor.left,
      };
    },
    [control, selector],
  );
}
