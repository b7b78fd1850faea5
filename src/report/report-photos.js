/*
 * The photo pages printed after a report's sheet: A4 portrait pages of four photos
 * (2 × 2), each scaled to fit whole with its caption below, headed by the site, the
 * month and "写真 n / m". The single report and the batch print build them alike; the
 * pages read the month's photos only here. Publishes `ReportPhotos`.
 */
(function (global) {
  'use strict';

  const F = global.FormUtils;
  const U = global.InspectionUtils;
  const P = global.PhotoImages;
  const PER_PAGE = 4;

  // The month's photos in their order, as { image, caption }; a document that holds no
  // picture the program made is left out.
  function load(db, userId, companyId, siteId, month) {
    return loadFrom(F.photosCollection(db, userId, companyId, siteId, month));
  }

  // The photos of a record's `photos` collection (a month's, a year's), as load answers them.
  async function loadFrom(collection) {
    const snapshot = await collection.orderBy('sortOrder').get();
    return snapshot.docs
      .map((doc) => doc.data())
      .filter((data) => F.isMap(data) && P.isStoredImage(data.image))
      .map((data) => ({ image: data.image, caption: P.normalizeCaption(data.caption) }));
  }

  function element(name, className, text) {
    const node = document.createElement(name);
    node.className = className;
    if (text !== undefined) node.textContent = text;
    return node;
  }

  function figure(photo, number) {
    const node = element('figure', 'report-photo');
    const frame = element('div', 'report-photo-frame');
    const image = element('img', 'report-photo-image');
    image.alt = '写真 ' + number;
    image.src = photo.image;
    frame.appendChild(image);
    node.append(frame, element('figcaption', 'report-photo-caption', photo.caption));
    return node;
  }

  // The pages for `photos` of the site (`siteLabel`, the company and site as the sheet
  // names them) and month (or the period `periodLabel` names, such as a year); none
  // without photos.
  function buildPages({ siteLabel, month, periodLabel, photos }) {
    const count = Math.ceil(photos.length / PER_PAGE);
    return Array.from({ length: count }, (_, pageIndex) => {
      const page = element('section', 'report-photo-page');
      page.setAttribute('aria-label', '写真 ' + (pageIndex + 1) + ' / ' + count);
      const head = element('header', 'report-photo-head');
      head.append(
        element('span', 'report-photo-site', siteLabel),
        element('span', 'report-photo-month', periodLabel === undefined ? U.formatReiwaMonthTitle(month) : periodLabel),
        element('span', 'report-photo-number', '写真 ' + (pageIndex + 1) + ' / ' + count),
      );
      const grid = element('div', 'report-photo-grid');
      photos
        .slice(pageIndex * PER_PAGE, (pageIndex + 1) * PER_PAGE)
        .forEach((photo, index) => grid.appendChild(figure(photo, pageIndex * PER_PAGE + index + 1)));
      page.append(head, grid);
      return page;
    });
  }

  // Resolves once every photo of the pages is decoded, so that the print shows them all.
  function decoded(pages) {
    const images = pages.flatMap((page) => Array.from(page.querySelectorAll('img')));
    return Promise.all(images.map((image) => image.decode().catch(() => {})));
  }

  global.ReportPhotos = { PER_PAGE, load, loadFrom, buildPages, decoded };
})(window);
