/*
 * How a form's input is kept: the unsaved-input guard, the autosave engine, the forms
 * saved by their button (leave controls, save and leave, the error line) and the
 * questions asked before the page is left or the window closes, in the program's own
 * dialog (AppDialog). Extends `FormUtils`.
 */
(function (global) {
  'use strict';

  const LEAVE_MESSAGE = '入力内容が保存されていません。破棄して戻りますか？';
  const LEAVE_AFTER_FAILURE = '保存に失敗した可能性があります。このまま移動しますか？';

  // The guards of the page's forms, asked when the page is left by a link and when the
  // program closes its window.
  const guards = [];
  let closeQuestion = null;

  // Input would be lost: staying is the focused answer.
  const askToLeave = (question, okLabel = '移動する') => global.AppDialog.confirm(question, { okLabel, danger: true });

  // Tracks unsaved input of a form. An autosaving form passes `autosave`: its `flush()`
  // writes pending input, and `questionAfterFailure` is asked when that write failed.
  function bindDirtyFormWarning(form, autosave = null) {
    let dirty = false;
    // Once the user has agreed to discard, the page's own navigation must not ask again.
    let leaveConfirmed = false;
    const markDirty = () => {
      dirty = true;
      leaveConfirmed = false;
    };
    if (form) {
      form.addEventListener('input', markDirty);
      form.addEventListener('change', markDirty);
    }
    // What the page cannot ask itself (a reload, a browser tab closed) the browser asks.
    global.addEventListener('beforeunload', (event) => {
      if (!dirty || leaveConfirmed) return;
      event.preventDefault();
      event.returnValue = '';
    });
    const guard = {
      isDirty: () => dirty,
      markClean() {
        dirty = false;
      },
      // Resolves whether the page may be left: at once when nothing would be lost.
      async confirmLeave() {
        if (!dirty) return true;
        leaveConfirmed = await askToLeave(LEAVE_MESSAGE);
        return leaveConfirmed;
      },
      // Leaves by `navigate` once the input is kept: an autosaving form writes it first,
      // any other asks before it is lost.
      leave(navigate) {
        if (autosave) return autosave.leave(navigate);
        return guard.confirmLeave().then((leave) => {
          if (leave) navigate();
        });
      },
      // Before the window closes: writes what the autosave holds, then answers the
      // question to ask before the remaining input is lost, or null.
      async questionBeforeClose() {
        if (!dirty || leaveConfirmed) return null;
        if (autosave) {
          try {
            await autosave.flush();
          } catch (error) {
            return autosave.questionAfterFailure;
          }
        }
        return dirty ? LEAVE_MESSAGE : null;
      },
    };
    guards.push(guard);
    guardLinks();
    return guard;
  }

  // A link that leaves the page (the header's home button, a ledger link) while a form
  // holds input goes the guard's way: saved first, or asked about in the page's dialog.
  let linksGuarded = false;
  function guardLinks() {
    if (linksGuarded) return;
    linksGuarded = true;
    document.addEventListener('click', (event) => {
      if (event.defaultPrevented || event.button !== 0 || event.ctrlKey || event.shiftKey || event.metaKey || event.altKey) return;
      const link = event.target instanceof Element ? event.target.closest('a[href]') : null;
      if (!link || link.hasAttribute('download') || (link.target && link.target !== '_self')) return;
      // A link within the page (to a fragment) leaves nothing.
      const withoutFragment = (address) => address.split('#')[0];
      if (link.href.includes('#') && withoutFragment(link.href) === withoutFragment(global.location.href)) return;
      const guard = guards.find((candidate) => candidate.isDirty());
      if (!guard) return;
      event.preventDefault();
      guard.leave(() => {
        global.location.href = link.href;
      });
    });
  }

  // The autosave of a form. Input starts a countdown of `delayMs`, after which `save`
  // runs; saves run one at a time and each reads the form when it starts, so the last
  // input always wins. `save` resolves false when it saved nothing (the page says why);
  // when it fails the status shows "error" and the input stays unsaved. The form counts
  // as saved only when no input arrived during its save, and "saved" shows only when no
  // newer countdown is pending. Leaving writes first and, after a failure, asks before
  // the input is discarded; so does closing the window (through the guard).
  // Leaving writes only input not yet saved, so that a form opened and left untouched
  // writes nothing; with `saveUntouched` it saves once more all the same (a section
  // left untouched is saved, and so shows as done).
  function createAutosave({ form, delayMs, save, setStatus, saveUntouched = false }) {
    let enabled = false;
    let timer = null;
    let queue = Promise.resolve();
    let inputCount = 0;

    const runSave = () => {
      const inputAtStart = inputCount;
      return Promise.resolve()
        .then(save)
        .then(
          (saved) => {
            if (saved === false) return;
            if (timer === null) setStatus('saved');
            if (inputCount === inputAtStart) autosave.guard.markClean();
          },
          (error) => {
            setStatus('error');
            throw error;
          },
        );
    };
    const enqueue = () => {
      const run = queue.then(runSave);
      queue = run.catch(() => {});
      return run;
    };

    const autosave = {
      guard: null,
      // From now on input is saved: the form shows the stored data.
      enable() {
        enabled = true;
        autosave.guard.markClean();
      },
      // A change of the user's, typed or made by a control for them.
      input() {
        inputCount += 1;
        autosave.schedule();
      },
      schedule() {
        if (!enabled) return;
        clearTimeout(timer);
        setStatus('saving');
        timer = setTimeout(() => {
          timer = null;
          enqueue().catch(() => {});
        }, delayMs);
      },
      flush() {
        if (!enabled) return Promise.resolve();
        clearTimeout(timer);
        timer = null;
        return enqueue();
      },
      // Without anything to write, a save still running is waited for.
      leave(navigate) {
        const go = () => {
          autosave.guard.markClean();
          navigate();
        };
        const pending = saveUntouched || timer !== null || autosave.guard.isDirty();
        return (pending ? autosave.flush() : queue).then(go, () =>
          askToLeave(LEAVE_AFTER_FAILURE, 'このまま移動する').then((leave) => {
            if (leave) go();
          }),
        );
      },
    };
    autosave.guard = bindDirtyFormWarning(form, {
      flush: autosave.flush,
      leave: autosave.leave,
      questionAfterFailure: LEAVE_AFTER_FAILURE,
    });
    form.addEventListener('input', autosave.input);
    form.addEventListener('change', autosave.input);
    return autosave;
  }

  // Called by the program before it closes the window: writes pending input and answers
  // whether input would still be lost, in which case `confirmClose` asks the user.
  async function prepareToClose() {
    const questions = await Promise.all(guards.map((guard) => guard.questionBeforeClose()));
    closeQuestion = questions.find((question) => question !== null) || null;
    return closeQuestion !== null;
  }

  // Resolves whether the window may close: the user's answer to the question found by
  // `prepareToClose`.
  async function confirmClose() {
    return closeQuestion === null || askToLeave(closeQuestion, '閉じる');
  }

  // The back link and the cancel button of a form page: when the form holds unsaved
  // input they ask first (the guard's question), then `leave` runs.
  function bindLeaveControls(guard, leave, controls) {
    for (const control of controls) {
      control.addEventListener('click', (event) => {
        event.preventDefault();
        guard.leave(leave);
      });
    }
  }

  // A form saved by its submit button: unsaved input is guarded, the back link and the
  // cancel button ask before `leave` runs, and `save` gets the submit event.
  function bindSubmitForm(form, { leave, save, controls = ['back-link', 'cancel-btn'] }) {
    const guard = bindDirtyFormWarning(form);
    bindLeaveControls(
      guard,
      leave,
      controls.map((id) => document.getElementById(id)),
    );
    form.addEventListener('submit', save);
    // Enter moves from field to field; Ctrl+Enter saves from anywhere, a text area too.
    // A save under way holds the button, and so holds Ctrl+Enter.
    global.FormUtils.bindEnterNavigation(form, {
      onCtrlEnter: () => {
        const button = form.querySelector('button[type="submit"]');
        if (!button || !button.disabled) form.requestSubmit();
      },
    });
    return guard;
  }

  // Shows a message in a form's error line, or hides the line for an empty message; a
  // message out of view is scrolled into view unless `reveal` is false.
  function showFormError(line, message, { reveal = true } = {}) {
    line.textContent = message || '';
    line.hidden = !message;
    if (message && reveal) global.FormUtils.revealMessage(line);
  }

  const SAVE_FAILED_MESSAGE = '保存に失敗しました。しばらくしてから再度お試しください。';

  // The one save of a form that leaves once saved: the button is held while `write`
  // runs; on success the form is clean and `leave` gets what `write` resolved to, on
  // failure the form stays with its input and the message.
  function saveAndLeave({ button, guard, write, leave, showError, failureLog }) {
    if (button.disabled) return Promise.resolve();
    button.disabled = true;
    return Promise.resolve()
      .then(write)
      .then(
        (result) => {
          guard.markClean();
          leave(result);
        },
        (error) => {
          console.error(failureLog, error);
          showError(SAVE_FAILED_MESSAGE);
        },
      )
      .finally(() => {
        button.disabled = false;
      });
  }

  Object.assign(global.FormUtils, {
    bindDirtyFormWarning,
    createAutosave,
    prepareToClose,
    confirmClose,
    bindLeaveControls,
    bindSubmitForm,
    showFormError,
    saveAndLeave,
    SAVE_FAILED_MESSAGE,
  });
})(window);
