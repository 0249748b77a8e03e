'use strict';

const assert = require('node:assert/strict');
const path = require('node:path');
const { beforeEach, afterEach, mock, test } = require('node:test');

const { Popup } = require(path.join(__dirname, '../../webextension/popup.js'));
const { fakePopupDocument } = require('./fakes.js');

beforeEach(() => mock.timers.enable({ apis: ['setTimeout'] }));
afterEach(() => mock.timers.reset());

// A fresh fake clock between the cases of one test.
function restartClock() {
    mock.timers.reset();
    mock.timers.enable({ apis: ['setTimeout'] });
}

// A popup over a fake page whose background answers as told; a save's answer waits until the test gives it.
function openPopup({ settings = { chooseTag: false, tags: [] }, page = { url: 'https://x.org/a' }, i18n } = {}) {
    const document = fakePopupDocument();
    const sent = [];
    let answerSave;
    const saveAnswer = new Promise((resolve) => (answerSave = resolve));
    const api = {
        runtime: {
            async sendMessage(message) {
                sent.push(message);
                if (message.type === 'settings')
                    return settings;
                if (message.type === 'page')
                    return page;
                return saveAnswer;
            },
        },
        i18n,
    };
    let closed = 0;
    const popup = new Popup({
        document,
        api,
        setTimeout: (callback, delay) => setTimeout(callback, delay),
        close: () => ++closed,
    });
    return {
        popup,
        document,
        ui: document.elements,
        saves: () => sent.filter((message) => message.type === 'save'),
        answer: async (value) => {
            answerSave(value);
            await flush();
        },
        closed: () => closed,
        opened: popup.open(),
    };
}

// Lets the popup's awaited answers run.
function flush() {
    return new Promise((resolve) => setImmediate(resolve));
}

// Steps the fake clock through a chain of delays, each to 1 ms short of its end and then to its end (the mock clock
// counts a timer set inside a step from the step's end), and reports whether the popup closed at the last end and
// not before.
function closesAfter(run, ...delays) {
    for (const delay of delays) {
        mock.timers.tick(delay - 1);
        if (run.closed() !== 0)
            return false;
        mock.timers.tick(1);
    }
    return run.closed() === 1;
}

test('a save walks from saving to saved and closes half a second later', async () => {
    const run = openPopup();
    await run.opened;
    assert.equal(run.ui.label.textContent, '   Saving…');
    assert.equal(run.ui.urlLabel.textContent, 'https://x.org/a');
    assert.equal(run.ui.progressIndicator.hidden, false, 'the spinner turns');
    assert.equal(run.ui.icon.dataset.tint, 'neutral');
    assert.equal(run.ui.tagView.hidden, true);
    assert.deepEqual(run.saves(), [{ type: 'save', url: 'https://x.org/a', tag: null }]);

    await run.answer({ success: true, message: null });
    assert.equal(run.ui.label.textContent, 'Saved!');
    assert.equal(run.ui.icon.dataset.tint, 'saved');
    assert.equal(run.ui.progressIndicator.hidden, true);
    assert.ok(closesAfter(run, 500));
    assert.equal(run.saves().length, 1);
});

// A failure's message says what to do, so it stays until the person closes the popup.
test("a failure shows the host's message under its heading in the failed tint and stays", async () => {
    const noAccount = 'Tarvel is not signed in to its sync server here: enter its password in Tarvel, then try again.';
    const cases = [
        { answer: { success: false, message: noAccount }, message: noAccount },
        { answer: { success: false, message: null }, message: 'Unable to save item.' },
        { answer: null, message: 'Unable to save item.' }, // the background went away
    ];
    for (const { answer, message } of cases) {
        const run = openPopup();
        await run.opened;
        await run.answer(answer);
        assert.equal(run.ui.label.textContent, 'Not Saved');
        assert.equal(run.ui.urlLabel.textContent, message);
        assert.equal(run.ui.urlLabel.dataset.kind, 'failure');
        assert.equal(run.ui.icon.dataset.tint, 'failed');
        assert.equal(run.ui.progressIndicator.hidden, true);
        mock.timers.tick(60 * 1000);
        assert.equal(run.closed(), 0, JSON.stringify(answer));
        restartClock();
    }
});

test('a missing page address fails before anything is saved', async () => {
    for (const page of [{ url: null }, {}, null, { url: '' }]) {
        const run = openPopup({ page });
        await run.opened;
        assert.equal(run.ui.label.textContent, 'Not Saved');
        assert.equal(run.ui.urlLabel.textContent, 'No valid URL was provided.');
        assert.equal(run.ui.icon.dataset.tint, 'failed');
        assert.deepEqual(run.saves(), []);
        mock.timers.tick(60 * 1000);
        assert.equal(run.closed(), 0, JSON.stringify(page));
        restartClock();
    }
});

test('with the chooser on the stored tags are offered in order and nothing is saved before Save', async () => {
    const run = openPopup({ settings: { chooseTag: true, tags: ['b', 'a'] } });
    await run.opened;
    assert.equal(run.ui.label.textContent, 'Add to Read Later');
    assert.equal(run.ui.urlLabel.textContent, 'Choose a tag…');
    assert.equal(run.ui.tagView.hidden, false);
    assert.deepEqual(run.ui.tagChoices.children.map((choice) => choice.value), ['b', 'a']);
    assert.equal(run.ui.tagPopUpButton.value, '');
    assert.ok(run.ui.tagPopUpButton.focused && run.ui.tagPopUpButton.selected, 'ready for typing');
    assert.equal(run.ui.saveButton.disabled, false);
    assert.deepEqual(run.saves(), []);
    mock.timers.tick(60 * 1000);
    assert.equal(run.closed(), 0, 'it waits for the user');

    run.ui.tagPopUpButton.value = '   news \n';
    assert.ok(run.ui.tagView.dispatch('submit').defaultPrevented, 'Save stays in the popup');
    assert.equal(run.ui.label.textContent, '   Saving…');
    assert.equal(run.ui.urlLabel.textContent, 'https://x.org/a');
    assert.ok(run.ui.tagPopUpButton.disabled && run.ui.saveButton.disabled);
    run.ui.tagView.dispatch('submit'); // Save pressed again while it runs
    assert.deepEqual(run.saves(), [{ type: 'save', url: 'https://x.org/a', tag: 'news' }]);
    await run.answer({ success: true, message: null });
    assert.equal(run.ui.label.textContent, 'Saved!');
    assert.ok(run.ui.saveButton.disabled, 'Save stays disabled after the save');
});

test('the typed tag is trimmed, and blanks are no tag', async () => {
    const cases = [
        { typed: ' \t \n', tag: null },
        { typed: 'New tag', tag: 'New tag' },
        { typed: '\u00a0reading\u2003', tag: 'reading' },
    ];
    for (const { typed, tag } of cases) {
        const run = openPopup({ settings: { chooseTag: true, tags: 'not a list' } });
        await run.opened;
        assert.deepEqual(run.ui.tagChoices.children, []);
        run.ui.tagPopUpButton.value = typed;
        run.ui.tagView.dispatch('submit');
        assert.deepEqual(run.saves(), [{ type: 'save', url: 'https://x.org/a', tag }], JSON.stringify(typed));
    }
});

test('addresses and messages go into the page as text', async () => {
    const address = 'https://x.org/<img src=x onerror=alert(1)>';
    const message = '<b>Unable</b> to save item.';
    const run = openPopup({ page: { url: address } });
    await run.opened;
    assert.equal(run.ui.urlLabel.textContent, address);
    await run.answer({ success: false, message });
    assert.equal(run.ui.urlLabel.textContent, message);
});

// The browser's catalogue of one of the extension's languages, as i18n.getMessage reads it.
function catalogue(language) {
    const file = path.join(__dirname, `../../webextension/_locales/${language}/messages.json`);
    const messages = JSON.parse(require('node:fs').readFileSync(file, 'utf8'));
    return { getMessage: (name) => messages[name]?.message ?? '' };
}

test("the popup speaks the browser's language", async () => {
    const run = openPopup({ settings: { chooseTag: true, tags: [] }, i18n: catalogue('de') });
    await run.opened;
    assert.equal(run.document.title, 'Für später speichern');
    assert.equal(run.ui.label.textContent, 'Zu »Später lesen« hinzufügen');
    assert.equal(run.ui.urlLabel.textContent, 'Schlagwort wählen …');
    assert.equal(run.ui.saveButton.textContent, 'Speichern');
    assert.equal(run.ui.tagPopUpButton.attributes['aria-label'], 'Schlagwort');
    run.popup.save();
    assert.equal(run.ui.label.textContent, '   Wird gespeichert …');
    await run.answer({ success: true, message: null });
    assert.equal(run.ui.label.textContent, 'Gespeichert!');
});
