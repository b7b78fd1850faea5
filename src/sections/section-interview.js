/*
 * The interview with the customer (問診) in the notes section: each question answered
 * はい / いいえ / 未確認, and a line for anything else the customer said. Stored under
 * `notes.interview`. Publishes `NotesInterview`; needs `RecordTrail`.
 */
(function (global) {
  'use strict';

  const T = global.RecordTrail;
  const ANSWERS = [T.ANSWER.YES, T.ANSWER.NO, T.ANSWER.UNCONFIRMED];

  const { element } = global.FormUtils;

  function questionRow({ key, label }) {
    const row = element('div', 'interview-row');
    const name = element('span', 'interview-question', label);
    name.id = 'interview-' + key + '-label';
    const answers = element('div', 'interview-answers');
    answers.setAttribute('role', 'radiogroup');
    answers.setAttribute('aria-labelledby', name.id);
    for (const answer of ANSWERS) {
      const option = element('label', 'interview-answer');
      const radio = document.createElement('input');
      radio.type = 'radio';
      radio.name = 'interview-' + key;
      radio.value = answer;
      option.append(radio, T.ANSWER_LABEL[answer]);
      answers.append(option);
    }
    row.append(name, answers);
    return row;
  }

  // Builds the questions into the section's fieldset (#notes-interview).
  function build(container) {
    container.replaceChildren(element('legend', 'interview-legend', '問診'));
    for (const question of T.INTERVIEW_QUESTIONS) container.append(questionRow(question));
    const other = element('div', 'form-group interview-other');
    const label = element('label', '', 'その他（お客様から伺ったこと）');
    label.htmlFor = 'interview-other';
    const input = document.createElement('input');
    input.type = 'text';
    input.id = 'interview-other';
    input.autocomplete = 'off';
    input.maxLength = 200;
    other.append(label, input);
    container.append(other);
  }

  function read(form) {
    const interview = {};
    for (const { key } of T.INTERVIEW_QUESTIONS) {
      const checked = form.querySelector('input[name="interview-' + key + '"]:checked');
      interview[key] = checked ? checked.value : T.ANSWER.UNCONFIRMED;
    }
    interview.other = form.querySelector('#interview-other').value.trim();
    return interview;
  }

  // A question never answered shows 未確認 checked, as it is stored.
  function fill(form, stored) {
    const interview = T.normalizeInterview(stored);
    for (const { key } of T.INTERVIEW_QUESTIONS) {
      form.querySelectorAll('input[name="interview-' + key + '"]').forEach((radio) => {
        radio.checked = radio.value === interview[key];
      });
    }
    form.querySelector('#interview-other').value = interview.other;
  }

  global.NotesInterview = Object.freeze({ build, read, fill });
})(window);
