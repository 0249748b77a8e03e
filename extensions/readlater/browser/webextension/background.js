'use strict';

// The extension's background: keeps the toolbar button enabled only on web pages, tells the popup which page to
// save, and carries the popup's requests to the native host. The save runs here rather than in the popup, so a
// popup closed or opened again never cuts a save short: its answer then reaches nobody.

const kHostName = 'com.tarvelapp.browser_save';
const kUnableToSave = 'Unable to save item.';

// An exact, case-sensitive prefix: the read-later writer takes nothing else.
function isWebPage(url) {
    return typeof url === 'string' && (url.startsWith('http://') || url.startsWith('https://'));
}

// The host's answer in the popup's terms, whatever came back; `unableToSave` is the failure's text in the browser's
// language.
function saveOutcome(answer, unableToSave = kUnableToSave) {
    if (!answer || typeof answer !== 'object')
        return { success: false, message: unableToSave };
    return {
        success: answer.success === true,
        message: typeof answer.message === 'string' ? answer.message : null,
    };
}

function tagSettings(answer) {
    const tags = answer && Array.isArray(answer.tags) ? answer.tags.filter((tag) => typeof tag === 'string') : [];
    return { chooseTag: !!answer && answer.chooseTag === true, tags };
}

// `api` is the browser's extension namespace (`browser` in Firefox, `chrome` in Chromium), promise-based in both.
function installBackground(api) {
    const ownPages = api.runtime.getURL('');

    async function showFor(tab) {
        // No tab: the button keeps the disabled state it has everywhere by default.
        if (!tab || typeof tab.id !== 'number' || tab.id < 0)
            return;
        try {
            if (isWebPage(tab.url))
                await api.action.enable(tab.id);
            else
                await api.action.disable(tab.id);
        } catch {
            // The tab closed meanwhile.
        }
    }

    async function showForId(tabId) {
        let tab = null;
        try {
            tab = await api.tabs.get(tabId);
        } catch {
            // gone before it could be read
        }
        await showFor(tab);
    }

    // The page of the active tab of the window the user last worked in; the popup's own page is no page to save.
    async function activePage() {
        let tabs = [];
        try {
            tabs = await api.tabs.query({ active: true, lastFocusedWindow: true, windowType: 'normal' });
        } catch {
            return { url: null };
        }
        const tab = tabs && tabs[0];
        if (!tab || typeof tab.url !== 'string' || tab.url === '' || tab.url.startsWith(ownPages))
            return { url: null };
        return { url: tab.url };
    }

    async function askHost(message) {
        try {
            return await api.runtime.sendNativeMessage(kHostName, message);
        } catch {
            return null; // the host is not installed, or it ended without answering
        }
    }

    async function handle(message) {
        switch (message.type) {
        case 'page':
            return activePage();
        case 'settings':
            return tagSettings(await askHost({ type: 'settings' }));
        case 'save':
            return saveOutcome(
                await askHost({
                    type: 'save',
                    url: typeof message.url === 'string' ? message.url : null,
                    tag: typeof message.tag === 'string' && message.tag !== '' ? message.tag : null,
                }),
                (api.i18n && api.i18n.getMessage('unableToSave')) || kUnableToSave
            );
        default:
            return null;
        }
    }

    api.runtime.onMessage.addListener((message, sender, sendResponse) => {
        if (!sender || sender.id !== api.runtime.id || !message || typeof message !== 'object')
            return false;
        handle(message).then(sendResponse);
        return true; // the answer comes later
    });

    // Listeners first and at once, so a background woken by one of these events hears it.
    api.tabs.onCreated.addListener((tab) => showFor(tab));
    api.tabs.onUpdated.addListener((tabId, changeInfo, tab) => showFor(tab));
    api.tabs.onActivated.addListener((activeInfo) => showForId(activeInfo.tabId));
    api.tabs.onReplaced.addListener((addedTabId) => showForId(addedTabId));

    // Disabled wherever no tab says otherwise, then each open tab by its page: tabs opened before the extension
    // was loaded get no update event.
    const ready = Promise.resolve(api.action.disable())
        .catch(() => {})
        .then(() => api.tabs.query({}))
        .then((tabs) => Promise.all((tabs || []).map(showFor)))
        .catch(() => {});
    return { ready, showFor, activePage };
}

if (typeof module === 'object' && module.exports)
    module.exports = { installBackground, isWebPage, kHostName };
else
    installBackground(globalThis.browser ?? globalThis.chrome);
