'use strict';

// The popup: shows one save of the current page from opening to closing. The browser loads it afresh at every
// click of the toolbar button, so each load is one opening; a save still running from an earlier opening ends in
// the background and reports to nobody.

// The English texts, for a page opened where the browser's message catalogue is missing (the tests' fakes); the
// browser's own catalogue (_locales/) gives each in the browser's language.
const kSaving = '   Saving…';
const kAddToReadLater = 'Add to Read Later';
const kChooseTag = 'Choose a tag…';
const kSaved = 'Saved!';
const kNoValidURL = 'No valid URL was provided.';
const kNotSaved = 'Not Saved';
const kUnableToSave = 'Unable to save item.';
const kSavedCloseDelay = 500; // ms from "Saved!" to closing

class Popup {
    // `api` is the browser's extension namespace; `setTimeout` and `close` come from the window, or from a test.
    constructor({ document, api, setTimeout, close }) {
        this.api = api;
        this.setTimeout = setTimeout;
        this.close = close;
        this.label = document.getElementById('label');
        this.urlLabel = document.getElementById('urlLabel');
        this.icon = document.getElementById('icon');
        this.progressIndicator = document.getElementById('progressIndicator');
        this.tagView = document.getElementById('tagView');
        this.tagPopUpButton = document.getElementById('tagPopUpButton');
        this.tagChoices = document.getElementById('tagChoices');
        this.saveButton = document.getElementById('saveButton');
        this.document = document;
        this.text = (name, english) => (api.i18n && api.i18n.getMessage(name)) || english;
        document.title = this.text('actionTitle', document.title);
        this.tagPopUpButton.setAttribute('aria-label', this.text('tag', 'Tag'));
        this.saveButton.textContent = this.text('save', 'Save');
        this.chooseTag = false;
        this.url = null;
        this.tagView.addEventListener('submit', (event) => {
            event.preventDefault();
            this.save();
        });
        this.urlLabel.textContent = '';
        this.setSpinning(false);
    }

    // The popup's load: the opening state as the settings say, then the page the background names.
    async open() {
        const settings = this.ask({ type: 'settings' });
        const page = this.ask({ type: 'page' });
        this.reset(await settings);
        const answer = await page;
        this.start(answer && typeof answer.url === 'string' && answer.url !== '' ? answer.url : null);
    }

    reset(settings) {
        this.url = null;
        this.urlLabel.textContent = '';
        delete this.urlLabel.dataset.kind;
        this.label.textContent = this.text('saving', kSaving);
        this.icon.dataset.tint = 'neutral';
        this.tagChoices.replaceChildren();
        this.tagPopUpButton.disabled = false;
        this.saveButton.disabled = false;
        this.tagPopUpButton.value = '';
        this.chooseTag = !!settings && settings.chooseTag === true;
        if (!this.chooseTag) {
            this.tagView.hidden = true;
            return;
        }
        this.label.textContent = this.text('addToReadLater', kAddToReadLater);
        this.urlLabel.textContent = this.text('chooseTag', kChooseTag);
        this.tagView.hidden = false;
        for (const tag of Array.isArray(settings.tags) ? settings.tags : []) {
            if (typeof tag !== 'string')
                continue;
            const choice = this.document.createElement('option');
            choice.value = tag;
            this.tagChoices.appendChild(choice);
        }
        this.tagPopUpButton.focus();
        this.tagPopUpButton.select();
    }

    start(url) {
        if (!url) {
            this.showError(this.text('noValidURL', kNoValidURL));
            return;
        }
        this.url = url;
        if (!this.chooseTag) {
            this.save();
            return;
        }
        this.label.textContent = this.text('addToReadLater', kAddToReadLater);
        this.urlLabel.textContent = this.text('chooseTag', kChooseTag);
    }

    async save() {
        if (!this.url) {
            this.showError(this.text('noValidURL', kNoValidURL));
            return;
        }
        if (this.saveButton.disabled)
            return; // a save of this opening runs or ran
        this.setSpinning(true);
        this.label.textContent = this.text('saving', kSaving);
        this.urlLabel.textContent = this.url;
        const tag = this.tagPopUpButton.value.trim();
        this.tagPopUpButton.disabled = true;
        this.saveButton.disabled = true;
        const answer = await this.ask({ type: 'save', url: this.url, tag: tag === '' ? null : tag });
        this.setSpinning(false);
        if (answer && answer.success === true) {
            this.label.textContent = this.text('saved', kSaved);
            this.icon.dataset.tint = 'saved';
            this.scheduleDismiss();
            return;
        }
        this.showError(answer && typeof answer.message === 'string' ? answer.message : null);
    }

    // The heading says the page was not saved; the message, wrapped under it, says why and what to do. It stays
    // until the person closes the popup: a sentence of what to do is not read in a moment.
    showError(message) {
        this.setSpinning(false);
        this.label.textContent = this.text('notSaved', kNotSaved);
        this.urlLabel.textContent = message || this.text('unableToSave', kUnableToSave);
        this.urlLabel.dataset.kind = 'failure';
        this.icon.dataset.tint = 'failed';
    }

    scheduleDismiss() {
        this.setTimeout(() => this.close(), kSavedCloseDelay);
    }

    setSpinning(spinning) {
        this.progressIndicator.hidden = !spinning;
    }

    async ask(message) {
        try {
            return await this.api.runtime.sendMessage(message);
        } catch {
            return null;
        }
    }
}

if (typeof module === 'object' && module.exports) {
    module.exports = { Popup, kSaving, kAddToReadLater, kChooseTag, kSaved, kNoValidURL };
} else {
    new Popup({
        document,
        api: globalThis.browser ?? globalThis.chrome,
        setTimeout: (callback, delay) => window.setTimeout(callback, delay),
        close: () => window.close(),
    }).open();
}
