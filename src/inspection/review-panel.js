/*
 * The review's findings as the menus show them, beside the sections' 済: a heading with
 * their count and one link a finding to the field holding its value; and the question
 * that completing asks, naming the first few findings. Shared by the month's menu and
 * the annual menu. Publishes `ReviewPanel`; loaded after inspection-review.js.
 */
(function (global) {
  'use strict';

  const COMPLETION_FINDINGS_SHOWN = 5;

  function findingItem(finding, href) {
    const item = document.createElement('li');
    const link = document.createElement('a');
    link.className = 'inspection-review-link';
    link.href = href;
    const kind = document.createElement('span');
    kind.className = 'inspection-review-kind kind-' + finding.kind;
    kind.textContent = global.InspectionUtils.FINDING_KIND_LABEL[finding.kind] || '';
    const message = document.createElement('span');
    message.className = 'inspection-review-message';
    message.textContent = finding.message;
    link.append(kind, message);
    item.appendChild(link);
    return item;
  }

  // Fills the page's review panel (`review-panel`, `review-heading`, `review-list`);
  // `hrefOf(finding)` is the address of the finding's field.
  function render(findings, hrefOf) {
    const panel = document.getElementById('review-panel');
    panel.classList.toggle('has-findings', findings.length > 0);
    document.getElementById('review-heading').textContent =
      findings.length > 0 ? '確認が必要な項目（' + findings.length + '件）' : '確認が必要な項目はありません';
    const list = document.getElementById('review-list');
    list.replaceChildren(...findings.map((finding) => findingItem(finding, hrefOf(finding))));
    list.hidden = findings.length === 0;
    panel.hidden = false;
  }

  // With findings the question says how many and names the first few, one a line;
  // without, it is `question`.
  function completionQuestion(findings, question) {
    if (findings.length === 0) return question;
    const shown = findings.slice(0, COMPLETION_FINDINGS_SHOWN).map((finding) => '・' + finding.message);
    if (findings.length > shown.length) shown.push('ほか ' + (findings.length - shown.length) + ' 件');
    return '確認が必要な項目が ' + findings.length + ' 件あります。このまま完了にしますか？\n\n' + shown.join('\n');
  }

  // The completion button `complete-btn`: asked with `question` (naming the findings),
  // written by `write()`. Cancelling writes nothing; a failure says so and enables the
  // button again. `shown()` redraws the progress; `done` is said once written, and the
  // focus goes to `next`, as the button is then disabled. Answers whether it was written.
  async function complete({ findings, question, write, shown, done, next }) {
    const button = document.getElementById('complete-btn');
    if (button.disabled) return false;
    if (!(await global.AppDialog.confirm(completionQuestion(findings, question), { okLabel: '完了にする' }))) return false;
    button.disabled = true;
    try {
      await write();
    } catch (error) {
      console.error('完了の記録に失敗しました', error);
      button.disabled = false;
      shown(false);
      await global.AppDialog.alert('完了の記録に失敗しました。');
      button.focus();
      return false;
    }
    shown(true);
    await global.AppDialog.alert(done);
    document.getElementById(next).focus();
    return true;
  }

  global.ReviewPanel = Object.freeze({ render, completionQuestion, complete });
})(window);
