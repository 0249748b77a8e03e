'use strict';

const assert = require('node:assert/strict');
const path = require('node:path');
const { test } = require('node:test');

const { installBackground, kHostName } = require(path.join(__dirname, '../../webextension/background.js'));
const { fakeBrowser, sendFromPopup } = require('./fakes.js');

// The per-tab state the background leaves: true enabled, false disabled, undefined untouched.
function stateOf(api, tabId) {
    const enabled = api.calls.enable.lastIndexOf(tabId);
    const disabled = api.calls.disable.lastIndexOf(tabId);
    if (enabled < 0 && disabled < 0)
        return undefined;
    return enabled > disabled;
}

test('the button is enabled on web pages only, by an exact prefix', async () => {
    const cases = [
        { url: 'https://x.org', enabled: true },
        { url: 'http://127.0.0.1:8080/a', enabled: true },
        { url: 'HTTPS://x.org', enabled: false },
        { url: 'about:blank', enabled: false },
        { url: 'file:///home/ann/page.html', enabled: false },
        { url: 'chrome-extension://our-extension/popup.html', enabled: false },
        { url: 'httpx://x.org', enabled: false },
        { url: undefined, enabled: false }, // a tab whose page the browser does not show
    ];
    const api = fakeBrowser();
    await installBackground(api).ready;
    assert.deepEqual(api.calls.disable, [undefined], 'disabled everywhere by default');
    for (const [index, { url, enabled }] of cases.entries()) {
        await Promise.all(api.tabs.onUpdated.fire(index + 1, { url }, { id: index + 1, url }));
        assert.equal(stateOf(api, index + 1), enabled, String(url));
    }

    // Leaving the web for a blank page disables the button again.
    await Promise.all(api.tabs.onUpdated.fire(1, { url: 'about:blank' }, { id: 1, url: 'about:blank' }));
    assert.equal(stateOf(api, 1), false);
});

test('tabs open before the background and tabs switched to are shown by their page', async () => {
    const tabs = [
        { id: 4, url: 'https://x.org/a' },
        { id: 5, url: 'about:blank' },
        { id: 6, url: 'https://x.org/b' },
    ];
    const api = fakeBrowser({ tabs });
    await installBackground(api).ready;
    assert.equal(stateOf(api, 4), true);
    assert.equal(stateOf(api, 5), false);

    await Promise.all(api.tabs.onActivated.fire({ tabId: 6, windowId: 1 }));
    assert.equal(stateOf(api, 6), true);
    await Promise.all(api.tabs.onCreated.fire({ id: 7 })); // a new tab before its page is known
    assert.equal(stateOf(api, 7), false);

    // No tab behind the id: nothing is enabled, and nothing fails.
    const before = api.calls.enable.length;
    await Promise.all(api.tabs.onActivated.fire({ tabId: 99, windowId: 1 }));
    await Promise.all(api.tabs.onReplaced.fire(98, 97));
    await Promise.all(api.tabs.onUpdated.fire(96, {}, undefined));
    assert.equal(api.calls.enable.length, before);
});

test('the page to save is the active tab of the last focused normal window, never an extension page', async () => {
    const cases = [
        { tab: { id: 1, url: 'https://x.org/a' }, url: 'https://x.org/a' },
        { tab: { id: 1, url: 'about:blank' }, url: 'about:blank' }, // the writer refuses it with its own message
        { tab: { id: 1, url: 'chrome-extension://our-extension/popup.html' }, url: null },
        { tab: { id: 1 }, url: null },
        { tab: null, url: null },
    ];
    for (const { tab, url } of cases) {
        const api = fakeBrowser({ lastFocusedNormal: tab });
        await installBackground(api).ready;
        assert.deepEqual(await sendFromPopup(api, { type: 'page' }), { url }, JSON.stringify(tab));
        assert.deepEqual(api.calls.queries.at(-1), { active: true, lastFocusedWindow: true, windowType: 'normal' });
    }
});

test('settings and saves go to the host and come back in the popup terms', async () => {
    const answers = {
        settings: { chooseTag: true, tags: ['b', 'a', 3] },
        save: { success: false, message: 'Error: No Cloud Sync account.' },
    };
    const api = fakeBrowser({ host: (message) => answers[message.type] });
    installBackground(api);
    assert.deepEqual(await sendFromPopup(api, { type: 'settings' }), { chooseTag: true, tags: ['b', 'a'] });
    assert.deepEqual(await sendFromPopup(api, { type: 'save', url: 'https://x.org/a', tag: 'news' }), answers.save);
    assert.deepEqual(await sendFromPopup(api, { type: 'save', url: 'https://x.org/b', tag: '' }), answers.save);
    assert.deepEqual(api.calls.native, [
        { name: kHostName, message: { type: 'settings' } },
        { name: kHostName, message: { type: 'save', url: 'https://x.org/a', tag: 'news' } },
        { name: kHostName, message: { type: 'save', url: 'https://x.org/b', tag: null } },
    ]);
});

test('a missing host or an odd answer is a plain failure', async () => {
    const cases = [
        { name: 'not installed', host: () => { throw new Error('Specified native messaging host not found.'); } },
        { name: 'no answer', host: () => undefined },
        { name: 'not an object', host: () => 'saved' },
    ];
    for (const { name, host } of cases) {
        const api = fakeBrowser({ host });
        installBackground(api);
        assert.deepEqual(await sendFromPopup(api, { type: 'settings' }), { chooseTag: false, tags: [] }, name);
        assert.deepEqual(await sendFromPopup(api, { type: 'save', url: 'https://x.org/a', tag: null }),
                         { success: false, message: 'Unable to save item.' }, name);
    }
    // "success" must be true itself, not just something that looks like it.
    const api = fakeBrowser({ host: () => ({ success: 'yes', message: 7 }) });
    installBackground(api);
    assert.deepEqual(await sendFromPopup(api, { type: 'save', url: 'https://x.org/a' }),
                     { success: false, message: null });
});

test('messages from another extension are not answered', async () => {
    const api = fakeBrowser({ host: () => ({ success: true, message: null }) });
    installBackground(api);
    const answer = await sendFromPopup(api, { type: 'save', url: 'https://x.org/a' }, { id: 'another-extension' });
    assert.equal(answer, undefined);
    assert.deepEqual(api.calls.native, []);
});
