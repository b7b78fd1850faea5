/*
 * The program's own dialog for its messages and questions, used instead of the
 * browser's alert and confirm, whose title is the page's address and whose buttons are
 * the engine's. Each is a modal <dialog> titled with the program's name, built when it
 * is asked and removed when answered: the page behind takes no input meanwhile, Tab
 * stays among the dialog's buttons, Enter answers with the focused one, Esc (or a click
 * beside the box) with the question's cancel answer, and the focus goes back to where
 * it was. Texts are set as text. A dialog asked while another is open waits for it.
 *
 *   AppDialog.alert(message, { heading, label })              -> Promise (閉じる)
 *   AppDialog.confirm(message, { heading, okLabel, cancelLabel, danger })
 *                                                             -> Promise<boolean>
 *   AppDialog.ask({ heading, message, content, buttons, focus, cancel, act, failure, className,
 *                   initialFocus })
 *                                                             -> Promise<answer>
 *
 * `buttons` are [{ answer, label, kind }] (kind 'primary', 'secondary' or 'danger'), each
 * button marked data-choice="<answer>"; `focus` is the answer whose button has the focus
 * at first (the first button), `cancel` the answer of Esc (the last button). `act(answer)`,
 * when given, runs for any other answer before the dialog closes: the buttons wait
 * meanwhile, and when it fails `failure` (or the failure's own `userMessage`) shows in
 * the dialog, which stays open.
 *
 * Publishes `AppDialog`.
 */
(function (global) {
  'use strict';

  const PROGRAM_NAME = 'ベルモラ電気管理 体験版';
  const FOCUSABLE = 'button, [href], input, select, textarea, [tabindex]:not([tabindex="-1"])';
  const BUTTON_CLASSES = { primary: 'btn', secondary: 'btn btn-secondary', danger: 'btn btn-danger' };
  const ACT_FAILED = 'うまくいきませんでした。しばらくしてから再度お試しください。';

  let queue = Promise.resolve();
  let openCount = 0;

  function element(tag, className, text) {
    const node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = text;
    return node;
  }

  // A message as nodes: a text (its line breaks kept by the style sheet), or a list of
  // texts and nodes the caller built.
  function messageNodes(message) {
    if (message === undefined || message === null) return [];
    return (Array.isArray(message) ? message : [message]).map((part) =>
      part instanceof Node ? part : document.createTextNode(String(part)),
    );
  }

  const canTakeFocus = (node) =>
    node instanceof HTMLElement &&
    node.isConnected &&
    !node.disabled &&
    !node.closest('[hidden], [inert]') &&
    node.getClientRects().length > 0;

  function build({ heading, message, content, buttons, className }) {
    const dialog = element('dialog', 'app-dialog' + (className ? ' ' + className : ''));
    const ids = {
      title: 'app-dialog-title-' + openCount,
      heading: 'app-dialog-heading-' + openCount,
      message: 'app-dialog-message-' + openCount,
    };
    const title = element('h2', 'app-dialog-title', PROGRAM_NAME);
    title.id = ids.title;
    const header = element('div', 'modal-header');
    header.append(title);
    const body = element('div', 'modal-body');
    let labelledBy = ids.title;
    if (heading) {
      const line = element('p', 'app-dialog-heading', heading);
      line.id = ids.heading;
      body.append(line);
      labelledBy += ' ' + ids.heading;
    }
    const text = element('p', 'app-dialog-message');
    text.id = ids.message;
    text.append(...messageNodes(message));
    text.hidden = !text.hasChildNodes();
    body.append(text);
    if (content) body.append(...messageNodes(content));
    const error = element('p', 'form-error app-dialog-error');
    error.setAttribute('role', 'alert');
    error.hidden = true;
    body.append(error);
    const footer = element('div', 'modal-footer app-dialog-buttons');
    for (const { answer, label, kind = 'secondary' } of buttons) {
      const button = element('button', BUTTON_CLASSES[kind] || BUTTON_CLASSES.secondary, label);
      button.type = 'button';
      button.dataset.choice = String(answer);
      footer.append(button);
    }
    const box = element('div', 'modal app-dialog-box');
    box.append(header, body, footer);
    dialog.append(box);
    dialog.setAttribute('aria-labelledby', labelledBy);
    if (!text.hidden) dialog.setAttribute('aria-describedby', ids.message);
    return { dialog, error, footer };
  }

  // Tab and Shift+Tab go round the dialog's own controls.
  function keepFocusInside(dialog, event) {
    const stops = Array.from(dialog.querySelectorAll(FOCUSABLE)).filter(canTakeFocus);
    if (stops.length === 0) {
      event.preventDefault();
      return;
    }
    const at = stops.indexOf(document.activeElement);
    const next = event.shiftKey ? (at <= 0 ? stops.length - 1 : at - 1) : at < 0 || at === stops.length - 1 ? 0 : at + 1;
    event.preventDefault();
    stops[next].focus();
  }

  function show(options) {
    const { buttons, focus = buttons[0].answer, cancel = buttons[buttons.length - 1].answer, act = null } = options;
    openCount += 1;
    const opener = document.activeElement;
    const { dialog, error, footer } = build(options);
    const buttonFor = (answer) => footer.querySelector('[data-choice="' + CSS.escape(String(answer)) + '"]');
    const answers = new Map(buttons.map(({ answer }) => [String(answer), answer]));
    let busy = false;

    return new Promise((resolve) => {
      let settled = false;
      const finish = (answer) => {
        if (settled) return;
        settled = true;
        if (dialog.open) dialog.close();
        dialog.remove();
        // The element that had the focus gets it back; one that cannot take it now (a
        // button the answer disabled) leaves the focus to the page.
        if (canTakeFocus(opener) && opener !== document.body) opener.focus({ preventScroll: true });
        resolve(answer);
      };
      const choose = (answer) => {
        if (busy || settled) return;
        if (!act || answer === cancel) {
          finish(answer);
          return;
        }
        busy = true;
        footer.querySelectorAll('button').forEach((button) => {
          button.disabled = true;
        });
        error.hidden = true;
        Promise.resolve()
          .then(() => act(answer))
          .then(
            () => finish(answer),
            (failure) => {
              // A failure that says what the user can mend (a required field) is shown as it says.
              const message = (failure && failure.userMessage) || options.failure || ACT_FAILED;
              console.error(message, failure);
              error.textContent = message;
              error.hidden = false;
            },
          )
          .finally(() => {
            busy = false;
            if (settled) return;
            footer.querySelectorAll('button').forEach((button) => {
              button.disabled = false;
            });
            buttonFor(answer).focus();
          });
      };

      footer.addEventListener('click', (event) => {
        const button = event.target instanceof Element ? event.target.closest('button[data-choice]') : null;
        if (button) choose(answers.get(button.dataset.choice));
      });
      // Esc: the dialog's cancel event, which the page answers itself so that it is never
      // closed without an answer.
      dialog.addEventListener('cancel', (event) => {
        event.preventDefault();
        choose(cancel);
      });
      dialog.addEventListener('close', () => finish(cancel));
      dialog.addEventListener('keydown', (event) => {
        if (event.key === 'Tab' && !event.altKey && !event.ctrlKey && !event.metaKey) keepFocusInside(dialog, event);
        // The page's own keys (the search's "/", a form's Enter) stay out of the dialog.
        event.stopPropagation();
      });
      // The dialog element fills the window's middle only where its box is; a click on
      // the dimmed page around it reaches the dialog itself.
      dialog.addEventListener('click', (event) => {
        if (event.target === dialog) choose(cancel);
      });
      document.body.append(dialog);
      dialog.showModal();
      (buttonFor(focus) || footer.querySelector('button')).focus();
      // A question that asks for a text starts in its field.
      if (options.initialFocus instanceof HTMLElement) options.initialFocus.focus();
    });
  }

  // Asks `options` once the dialogs asked before have been answered.
  function ask(options) {
    if (!options || !Array.isArray(options.buttons) || options.buttons.length === 0) {
      return Promise.reject(new TypeError('AppDialog.ask needs at least one button'));
    }
    const turn = queue.then(() => show(options));
    queue = turn.catch(() => {});
    return turn;
  }

  function alert(message, { heading, label = '閉じる' } = {}) {
    return ask({ heading, message, buttons: [{ answer: 'close', label, kind: 'primary' }] }).then(() => undefined);
  }

  // A question answered yes or no. `danger`: the yes loses something (a deletion, input
  // thrown away), so the no is the focused choice and the yes is drawn as dangerous.
  function confirm(message, { heading, okLabel = 'はい', cancelLabel = 'キャンセル', danger = false, content } = {}) {
    return ask({
      heading,
      message,
      content,
      buttons: [
        { answer: 'cancel', label: cancelLabel, kind: 'secondary' },
        { answer: 'ok', label: okLabel, kind: danger ? 'danger' : 'primary' },
      ],
      focus: danger ? 'cancel' : 'ok',
      cancel: 'cancel',
    }).then((answer) => answer === 'ok');
  }

  global.AppDialog = { ask, alert, confirm };
})(window);
