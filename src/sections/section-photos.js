/*
 * The photos of the notes section (記事): added through "写真を追加" or dropped onto their
 * area, shown as thumbnails with their captions, moved up and down, deleted after a
 * question. Each photo is a document of its own under the month's record
 * (FormUtils.photosCollection) and is written when it is added, moved or deleted; the
 * captions are written with the section's autosave (`persist`). Every write runs in one
 * queue, which `persist` waits for: leaving or closing never loses an added photo or a
 * typed caption. Publishes `NotesPhotos`.
 */
(function (global) {
  'use strict';

  const F = global.FormUtils;
  const P = global.PhotoImages;
  const STORE_FAILED_MESSAGE = '写真を保存できませんでした。しばらくしてから再度お試しください。';
  const DELETE_QUESTION = 'この写真を削除しますか？';
  const serverTimestamp = () => global.firebase.firestore.FieldValue.serverTimestamp();

  function create(frame) {
    const { page, byId, dispatchInput, confirmCorrection } = frame;
    // In the order shown: { ref, image, caption (as stored), item (its list entry) }.
    const photos = [];
    let queue = Promise.resolve();
    let waiting = 0;

    const collection = () => F.photosCollection(page.db, page.userId, page.companyId, page.siteId, page.month);

    // Runs the writes one after another; a failed one does not stop the next.
    function run(task) {
      const result = queue.then(task);
      queue = result.catch(() => {});
      return result;
    }

    function showError(messages) {
      F.showFormError(byId('photo-error'), messages.join('\n'), { reveal: messages.length > 0 });
    }

    function showBusy() {
      const line = byId('photo-busy');
      line.hidden = waiting === 0;
      line.textContent = waiting === 0 ? '' : '写真を読み込み中…（残り ' + waiting + ' 枚）';
    }

    // ---- The list ----------------------------------------------------------------------

    function captionInput(photo) {
      return photo.item.querySelector('.photo-caption');
    }

    function photoButton(label, action, ariaLabel) {
      const button = F.rowControls.button(label, 'btn btn-secondary btn-compact photo-' + action + '-btn', action);
      if (ariaLabel) button.setAttribute('aria-label', ariaLabel);
      return button;
    }

    function buildItem(photo) {
      const item = document.createElement('li');
      item.className = 'photo-item';
      const image = document.createElement('img');
      image.className = 'photo-thumb';
      image.decoding = 'async';
      if (P.isStoredImage(photo.image)) image.src = photo.image;
      const caption = document.createElement('input');
      caption.type = 'text';
      caption.className = 'photo-caption';
      caption.maxLength = P.CAPTION_MAX_LENGTH;
      caption.placeholder = '説明（' + P.CAPTION_MAX_LENGTH + '文字まで）';
      caption.autocomplete = 'off';
      caption.value = photo.caption;
      // A correction names the caption by its photo, whatever its place in the list.
      caption.dataset.revisionKey = 'photo:' + photo.ref.id;
      // In a form group, so that it looks and takes the focus as the form's other fields.
      const field = document.createElement('div');
      field.className = 'form-group photo-caption-group';
      field.appendChild(caption);
      const buttons = document.createElement('div');
      buttons.className = 'photo-buttons';
      buttons.append(photoButton('↑', 'up'), photoButton('↓', 'down'), photoButton('削除', 'delete'));
      item.append(image, field, buttons);
      item.addEventListener('click', (event) => {
        const button = event.target.closest('button[data-action]');
        if (button) onAction(photo, button.dataset.action);
      });
      photo.item = item;
      return item;
    }

    // Numbers, labels and the arrows' ends follow the order; the count and the add
    // button follow the number.
    function refreshList() {
      const list = byId('photo-list');
      photos.forEach((photo, index) => {
        if (list.children[index] !== photo.item) list.insertBefore(photo.item, list.children[index] || null);
        const number = '写真 ' + (index + 1);
        photo.item.querySelector('.photo-thumb').alt = number;
        captionInput(photo).setAttribute('aria-label', number + ' の説明');
        photo.item.querySelector('.photo-up-btn').setAttribute('aria-label', number + ' を上へ移動');
        photo.item.querySelector('.photo-down-btn').setAttribute('aria-label', number + ' を下へ移動');
        photo.item.querySelector('.photo-delete-btn').setAttribute('aria-label', number + ' を削除');
        photo.item.querySelector('.photo-up-btn').disabled = index === 0;
        photo.item.querySelector('.photo-down-btn').disabled = index === photos.length - 1;
      });
      while (list.children.length > photos.length) list.lastElementChild.remove();
      byId('photo-count').textContent = photos.length + ' / ' + P.MAX_PHOTOS + ' 枚';
      byId('photo-list').hidden = photos.length === 0;
    }

    // ---- Adding ------------------------------------------------------------------------

    function nextSortOrder() {
      return photos.reduce((highest, photo) => Math.max(highest, photo.sortOrder + 1), 0);
    }

    async function addOne(file) {
      if (photos.length >= P.MAX_PHOTOS) throw new P.PhotoError(P.MESSAGES.tooMany(0));
      const prepared = await P.prepare(file);
      const ref = collection().doc();
      const sortOrder = nextSortOrder();
      try {
        await ref.set({
          ...prepared,
          caption: '',
          sortOrder,
          createdAt: serverTimestamp(),
          updatedAt: serverTimestamp(),
        });
      } catch (error) {
        console.error('写真の保存に失敗しました', error);
        throw new P.PhotoError(STORE_FAILED_MESSAGE);
      }
      const photo = { ref, image: prepared.image, caption: '', sortOrder, item: null };
      photos.push(photo);
      byId('photo-list').appendChild(buildItem(photo));
      refreshList();
    }

    // Adds the files one at a time; those that cannot be taken are named beside the
    // button and nothing of them is stored. A choice of more files than the month has
    // room for adds none of them.
    async function addFiles(fileList) {
      const files = Array.from(fileList || []);
      if (files.length === 0) return;
      const roomLeft = () => {
        const room = P.MAX_PHOTOS - photos.length - waiting;
        if (files.length > room) showError([P.MESSAGES.tooMany(Math.max(0, room))]);
        return files.length <= room;
      };
      // A completed month's photos change as a correction, once its reason is given.
      if (!roomLeft()) return;
      if (page.corrections && (!(await confirmCorrection()) || !roomLeft())) return;
      showError([]);
      const messages = [];
      waiting += files.length;
      showBusy();
      // The section's autosave counts the addition as input: leaving waits for it.
      dispatchInput(page.form);
      await Promise.all(
        files.map((file) =>
          run(() => addOne(file))
            .catch((error) => {
              if (!(error instanceof P.PhotoError)) console.error('写真を追加できませんでした', error);
              messages.push(error instanceof P.PhotoError ? error.message : STORE_FAILED_MESSAGE);
            })
            .finally(() => {
              waiting -= 1;
              showBusy();
              showError(messages);
            }),
        ),
      );
      // A correction is saved again with the photos in place, so that it counts them.
      if (page.corrections) dispatchInput(page.form);
    }

    // ---- Moving and deleting -------------------------------------------------------------

    async function move(photo, step) {
      const from = photos.indexOf(photo);
      const to = from + step;
      if (from < 0 || to < 0 || to >= photos.length) return;
      const moved = F.moveEntry(photos, from, to);
      try {
        await F.saveOrder(
          page.db,
          moved.map((entry) => entry.ref),
        );
      } catch (error) {
        console.error('写真の並び替えに失敗しました', error);
        showError([STORE_FAILED_MESSAGE]);
        return;
      }
      moved.forEach((entry, index) => {
        entry.sortOrder = index;
      });
      photos.splice(0, photos.length, ...moved);
      const button = photo.item.querySelector(step < 0 ? '.photo-up-btn' : '.photo-down-btn');
      refreshList();
      // The moved photo keeps the focus; at the end of the list the other arrow takes it.
      (button.disabled ? photo.item.querySelector(step < 0 ? '.photo-down-btn' : '.photo-up-btn') : button).focus();
    }

    async function remove(photo) {
      try {
        await photo.ref.delete();
      } catch (error) {
        console.error('写真の削除に失敗しました', error);
        showError(['写真を削除できませんでした。しばらくしてから再度お試しください。']);
        return;
      }
      const index = photos.indexOf(photo);
      photos.splice(index, 1);
      refreshList();
      if (page.corrections) dispatchInput(page.form);
      const next = photos[Math.min(index, photos.length - 1)];
      (next ? captionInput(next) : byId('photo-add-btn')).focus();
    }

    async function onAction(photo, action) {
      if (action === 'delete' && !(await global.AppDialog.confirm(DELETE_QUESTION, { okLabel: '削除する', danger: true }))) return;
      if (action === 'delete' && page.corrections && !(await confirmCorrection())) return;
      showError([]);
      run(() => (action === 'delete' ? remove(photo) : move(photo, action === 'up' ? -1 : 1)));
      dispatchInput(page.form);
    }

    // ---- The section's part -------------------------------------------------------------

    // Dropped image files are added; the page's drop handling keeps the window where it is.
    function bindDrop(area) {
      const carriesFiles = (event) => Array.from(event.dataTransfer ? event.dataTransfer.types : []).includes('Files');
      area.addEventListener('dragover', (event) => {
        if (!carriesFiles(event)) return;
        event.preventDefault();
        event.dataTransfer.dropEffect = 'copy';
        area.classList.add('is-drop-target');
      });
      area.addEventListener('dragleave', (event) => {
        if (!area.contains(event.relatedTarget)) area.classList.remove('is-drop-target');
      });
      area.addEventListener('drop', (event) => {
        if (!carriesFiles(event)) return;
        event.preventDefault();
        area.classList.remove('is-drop-target');
        addFiles(event.dataTransfer.files);
      });
    }

    function bind() {
      const input = byId('photo-input');
      input.accept = P.ACCEPT;
      byId('photo-add-btn').addEventListener('click', () => input.click());
      input.addEventListener('change', () => {
        const files = Array.from(input.files || []);
        input.value = '';
        addFiles(files);
      });
      bindDrop(byId('notes-photos'));
    }

    async function fill() {
      const snapshot = await collection().orderBy('sortOrder').get();
      photos.length = 0;
      byId('photo-list').textContent = '';
      for (const doc of snapshot.docs) {
        const data = doc.data();
        const photo = {
          ref: doc.ref,
          image: data.image,
          caption: P.normalizeCaption(data.caption),
          sortOrder: typeof data.sortOrder === 'number' && Number.isFinite(data.sortOrder) ? data.sortOrder : 0,
          item: null,
        };
        photos.push(photo);
        byId('photo-list').appendChild(buildItem(photo));
      }
      refreshList();
    }

    // Writes the captions that differ from the stored ones, after every write before them.
    function persist() {
      return run(async () => {
        const changed = photos.filter((photo) => P.normalizeCaption(captionInput(photo).value) !== photo.caption);
        if (changed.length === 0) return;
        const batch = page.db.batch();
        const captions = changed.map((photo) => P.normalizeCaption(captionInput(photo).value));
        changed.forEach((photo, index) => batch.update(photo.ref, { caption: captions[index], updatedAt: serverTimestamp() }));
        await batch.commit();
        changed.forEach((photo, index) => {
          photo.caption = captions[index];
        });
      });
    }

    return { bind, fill, persist, addFiles };
  }

  global.NotesPhotos = { create };
})(window);
