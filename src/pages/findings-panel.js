/*
 * The findings (指摘事項) of a site on its month's menu: the month's own, each changed
 * through its form, and "前回までの指摘事項", the earlier findings still open (with those
 * closed this month), each with the keys that change its status at once: 対応予定, 完了
 * (asking what was done) and back to 未対応. Also the button beside a review finding that
 * makes a finding of it. Publishes `FindingsPanel`.
 */
(function (global) {
  'use strict';

  const Fi = global.Findings;
  const panel = { context: null, findings: [] };

  function element(tag, className, textValue) {
    const node = document.createElement(tag);
    if (className) node.className = className;
    if (textValue !== undefined) node.textContent = textValue;
    return node;
  }

  function button(label, className, onClick) {
    const node = element('button', 'btn btn-compact ' + className, label);
    node.type = 'button';
    node.addEventListener('click', onClick);
    return node;
  }

  // A finding as one row: its month, severity, place and text, status, then its keys.
  function findingRow(finding, keys) {
    const row = element('li', 'finding-row severity-' + (finding.severity || 'unknown'));
    row.dataset.findingId = finding.id;
    const head = element('div', 'finding-row-head');
    head.append(
      element('span', 'finding-month', Fi.monthLabel(finding.openedMonth)),
      element('span', 'finding-severity', Fi.severityLabel(finding.severity)),
      element('span', 'finding-status status-' + finding.status, Fi.statusText(finding)),
    );
    const what = element('p', 'finding-text', Fi.describe(finding));
    row.append(head, what);
    if (finding.advice) row.append(element('p', 'finding-advice', '助言：' + finding.advice));
    if (finding.status === 'done' && finding.closedNote) row.append(element('p', 'finding-advice', '対応：' + finding.closedNote));
    if (finding.photoIds.length > 0) row.append(element('p', 'finding-advice', '写真 ' + finding.photoIds.length + '枚'));
    const bar = element('div', 'finding-keys');
    bar.append(...keys);
    row.append(bar);
    return row;
  }

  function editKey(finding) {
    return button('変更', 'btn-secondary finding-edit-btn', () => edit(finding));
  }

  // The keys of a finding carried from an earlier month.
  function statusKeys(finding) {
    const keys = [];
    if (finding.status === 'open') keys.push(button('対応予定', 'btn-secondary finding-planned-btn', () => setStatus(finding, 'planned')));
    if (finding.status !== 'done') keys.push(button('完了', 'finding-done-btn', () => close(finding)));
    if (finding.status !== 'open') keys.push(button('未対応に戻す', 'btn-secondary finding-reopen-btn', () => setStatus(finding, 'open')));
    keys.push(editKey(finding));
    return keys;
  }

  function list(findings, keysOf, emptyText) {
    if (findings.length === 0) return element('p', 'findings-empty', emptyText);
    const items = element('ul', 'findings-list');
    items.append(...findings.map((finding) => findingRow(finding, keysOf(finding))));
    return items;
  }

  function render(focusId) {
    const { container, month } = panel.context;
    const groups = Fi.monthGroups(panel.findings, month);
    const earlier = [...groups.carried, ...groups.closed];
    const addButton = button('指摘事項を追加', 'btn-secondary findings-add-btn', () => add());
    const monthHead = element('div', 'findings-panel-head');
    monthHead.append(element('h2', 'findings-panel-heading', '今月の指摘事項（' + groups.opened.length + '件）'), addButton);
    const earlierHead = element('h2', 'findings-panel-heading', '前回までの指摘事項（' + earlier.length + '件）');
    earlierHead.id = 'findings-earlier-heading';
    container.replaceChildren(
      monthHead,
      list(groups.opened, (finding) => [editKey(finding)], 'この月の指摘事項はありません。'),
      earlierHead,
      list(earlier, statusKeys, '未対応の指摘事項はありません。'),
      element('p', 'findings-panel-status'),
    );
    container.querySelector('.findings-panel-status').setAttribute('role', 'status');
    container.hidden = false;
    const row = focusId ? container.querySelector('[data-finding-id="' + CSS.escape(focusId) + '"]') : null;
    if (row) (row.querySelector('.finding-keys button') || row).focus();
  }

  function showStatus(message) {
    const line = panel.context.container.querySelector('.findings-panel-status');
    if (line) line.textContent = message;
  }

  async function reload(focusId) {
    const { db, userId, companyId, siteId } = panel.context;
    panel.findings = await Fi.readSite(db, userId, companyId, siteId);
    render(focusId);
  }

  function formContext() {
    const { db, userId, companyId, siteId, month } = panel.context;
    return { db, userId, companyId, siteId, month };
  }

  async function add(initial = {}) {
    const id = await global.FindingForm.open({ ...formContext(), initial });
    if (id) await reload(id);
  }

  async function edit(finding) {
    const id = await global.FindingForm.open({ ...formContext(), finding });
    if (id) await reload(id);
  }

  async function setStatus(finding, status, options = {}) {
    const { db, userId, month } = panel.context;
    try {
      await Fi.setStatus(db, userId, finding, status, { month, ...options });
    } catch (error) {
      console.error('指摘事項の状況を変更できませんでした', error);
      showStatus('指摘事項の状況を変更できませんでした。');
      return;
    }
    await reload(finding.id);
    showStatus('「' + finding.text.slice(0, 30) + '」を' + Fi.statusLabel(status) + 'にしました。');
  }

  // 完了 asks what was done (may be left empty); Enter in the note answers.
  async function close(finding) {
    const note = element('input', 'finding-note-input');
    note.type = 'text';
    note.id = 'finding-close-note';
    note.setAttribute('aria-label', '対応内容');
    note.placeholder = '例: 碍子を交換済み';
    const label = element('label', '', '対応内容（任意）');
    label.htmlFor = note.id;
    const box = element('div', 'form-group');
    box.append(label, note);
    note.addEventListener('keydown', (event) => {
      if (event.key !== 'Enter' || event.isComposing || event.keyCode === 229) return;
      event.preventDefault();
      note.closest('dialog').querySelector('[data-choice="done"]').click();
    });
    const asked = global.AppDialog.ask({
      heading: '指摘事項を完了にします（' + Fi.monthLabel(panel.context.month) + '）',
      message: finding.text,
      content: box,
      buttons: [
        { answer: 'done', label: '完了にする', kind: 'primary' },
        { answer: 'cancel', label: 'キャンセル', kind: 'secondary' },
      ],
      cancel: 'cancel',
    });
    requestAnimationFrame(() => note.isConnected && note.focus());
    if ((await asked) !== 'done') return;
    await setStatus(finding, 'done', { note: note.value });
  }

  // Shows the site's findings of `month` in `container` ({ db, userId, companyId, siteId, month, container }).
  async function mount(context) {
    panel.context = context;
    await reload(null);
  }

  // The button beside a review finding of the menu: a finding of its text.
  function reviewButton(reviewFinding) {
    const node = button('指摘事項にする', 'btn-secondary finding-from-review-btn', () =>
      add({ text: reviewFinding.message, severity: reviewFinding.kind === 'check' ? 'advise' : 'note' }),
    );
    node.setAttribute('aria-label', '指摘事項にする: ' + reviewFinding.message);
    return node;
  }

  global.FindingsPanel = { mount, reviewButton };
})(window);
