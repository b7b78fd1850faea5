/*
 * A section of the section editor: the date, time and weather of the inspection.
 * Registers its factory in `InspectionSections`; the frame (section-frame.js, started by inspection-section.js) calls
 * it with its services and opens what it returns.
 */
(function (global) {
  'use strict';

  const F = global.FormUtils;

  function create(frame) {
    const { page, byId, isMap, readNumber, showNumber, dispatchInput } = frame;

    const datetimeSection = (() => {
      const NUMERIC = [
        ['outdoor-temp', 'outdoorTemp'],
        ['room-temp', 'roomTemp'],
        ['humidity', 'humidity'],
      ];
      const pad = (value) => String(value).padStart(2, '0');

      function applyLock() {
        const locked = byId('use-meter-current-timestamp').checked;
        ['inspection-date', 'inspection-time', 'inspection-time-hour', 'inspection-time-minute'].forEach((id) => {
          byId(id).disabled = locked;
        });
        byId('inspection-time-stepper')
          .querySelectorAll('button')
          .forEach((button) => {
            button.disabled = locked;
          });
      }

      // The stepper's two fields and the time input hold the same time: "" or HH:MM.
      function clampPart(text, max) {
        const digits = String(text).replace(/\D/g, '');
        if (digits === '') return null;
        return Math.min(Number(digits), max);
      }

      // A time is a time only with both hour and minute: a half-entered one is marked on
      // its empty field and not stored.
      function markHalfTime(hour, minute) {
        const half = (hour === null) !== (minute === null);
        const mark = (id, missing) => {
          if (missing) byId(id).setAttribute('aria-invalid', 'true');
          else byId(id).removeAttribute('aria-invalid');
        };
        mark('inspection-time-hour', half && hour === null);
        mark('inspection-time-minute', half && minute === null);
        byId('inspection-time-error').textContent = half ? '時と分の両方を入力してください' : '';
      }

      function showTime(value) {
        const match = /^(\d{1,2}):(\d{2})/.exec(value || '');
        byId('inspection-time').value = match ? pad(match[1]) + ':' + match[2] : '';
        byId('inspection-time-hour').value = match ? pad(match[1]) : '';
        byId('inspection-time-minute').value = match ? match[2] : '';
        markHalfTime(null, null);
      }

      // The time input follows the two stepper fields as they are typed (an hour of 25
      // counts as 23); a field that is left shows its value as stored.
      function syncTime() {
        const hour = clampPart(byId('inspection-time-hour').value, 23);
        const minute = clampPart(byId('inspection-time-minute').value, 59);
        byId('inspection-time').value = hour !== null && minute !== null ? pad(hour) + ':' + pad(minute) : '';
        markHalfTime(hour, minute);
      }

      function normalizeField(input, max) {
        const value = clampPart(input.value, max);
        input.value = value === null ? '' : pad(value);
        syncTime();
      }

      function step(part, delta) {
        const hourInput = byId('inspection-time-hour');
        const minuteInput = byId('inspection-time-minute');
        if (hourInput.value === '' && minuteInput.value === '') {
          const now = new Date();
          showTime(pad(now.getHours()) + ':' + pad(now.getMinutes()));
        } else {
          const hour = clampPart(hourInput.value, 23) || 0;
          const minute = clampPart(minuteInput.value, 59) || 0;
          const next = part === 'hour' ? [(hour + delta + 24) % 24, minute] : [hour, (minute + delta + 60) % 60];
          showTime(pad(next[0]) + ':' + pad(next[1]));
        }
        dispatchInput(page.form);
      }

      function read() {
        const time = byId('inspection-time').value;
        const match = /^(\d{1,2}):(\d{1,2})/.exec(time || '');
        const checked = page.form.querySelector('input[name="weather"]:checked');
        const data = {
          useMeterCurrentTimestamp: byId('use-meter-current-timestamp').checked,
          inspectionDate: byId('inspection-date').value || '',
          inspectionHour: match ? parseInt(match[1], 10) : null,
          inspectionMinute: match ? parseInt(match[2], 10) : null,
          weather: checked ? checked.value : '',
        };
        for (const [id, key] of NUMERIC) data[key] = readNumber(byId(id));
        data.referenceNumber = byId('reference-number').value.trim();
        data.attendee = byId('attendee').value.trim();
        return data;
      }

      function fill(stored) {
        if (!isMap(stored)) {
          applyLock();
          return;
        }
        byId('use-meter-current-timestamp').checked = stored.useMeterCurrentTimestamp === true;
        F.setDateValue(byId('inspection-date'), typeof stored.inspectionDate === 'string' ? stored.inspectionDate : '');
        const hour = clampPart(stored.inspectionHour === null || stored.inspectionHour === undefined ? '' : stored.inspectionHour, 23);
        const minute = clampPart(
          stored.inspectionMinute === null || stored.inspectionMinute === undefined ? '' : stored.inspectionMinute,
          59,
        );
        showTime(hour !== null && minute !== null ? pad(hour) + ':' + pad(minute) : '');
        applyLock();
        page.form.querySelectorAll('input[name="weather"]').forEach((radio) => {
          radio.checked = radio.value === stored.weather;
        });
        for (const [id, key] of NUMERIC) showNumber(byId(id), stored[key]);
        byId('reference-number').value = typeof stored.referenceNumber === 'string' ? stored.referenceNumber : '';
        byId('attendee').value = typeof stored.attendee === 'string' ? stored.attendee : '';
      }

      // The person present last month is offered, never filled in by itself: the
      // customer's person may have changed.
      async function suggestAttendee() {
        if (byId('attendee').value.trim() !== '') return;
        let previous = null;
        try {
          const snapshot = await F.monthlyInspectionsCollection(page.db, page.userId, page.companyId, page.siteId)
            .doc(global.InspectionUtils.getPreviousMonthKey(page.month))
            .get();
          previous = snapshot.exists ? global.RecordTrail.attendeeOf(snapshot.data()) : '';
        } catch (error) {
          console.error('前月の立会者の読み込みに失敗しました', error);
        }
        if (!previous || byId('attendee').value.trim() !== '') return;
        const button = byId('attendee-suggestion');
        button.dataset.attendee = previous;
        button.textContent = '前回の立会者「' + previous + '」を入れる';
        button.hidden = false;
      }

      function takeSuggestion() {
        const button = byId('attendee-suggestion');
        byId('attendee').value = button.dataset.attendee || '';
        button.hidden = true;
        dispatchInput(page.form);
        byId('attendee').focus();
      }

      function fillAll(stored) {
        fill(stored);
        return suggestAttendee();
      }

      function bind() {
        byId('use-meter-current-timestamp').addEventListener('change', applyLock);
        byId('attendee-suggestion').addEventListener('click', takeSuggestion);
        [
          ['inspection-time-hour', 23],
          ['inspection-time-minute', 59],
        ].forEach(([id, max]) => {
          byId(id).addEventListener('input', syncTime);
          byId(id).addEventListener('change', () => normalizeField(byId(id), max));
        });
        byId('inspection-time-stepper')
          .querySelectorAll('button[data-step-part]')
          .forEach((button) => {
            button.addEventListener('click', () => step(button.dataset.stepPart, Number(button.dataset.step)));
          });
      }

      return { formId: 'datetime-form', errorId: 'form-error', cancelId: 'cancel-btn', bind, fill: fillAll, read };
    })();

    return datetimeSection;
  }

  global.InspectionSections = Object.assign(global.InspectionSections || {}, { datetime: create });
})(window);
