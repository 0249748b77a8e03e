'use strict';

// Drives Debian's chromium over the DevTools protocol for the browser extension's test: loads the unpacked
// extension into a fresh profile, opens the loopback page and the extension's popup, and prints what it saw as one
// line of JSON. The test that starts it prepares the record store and the host manifest, and checks the rest.
// node drive.js CONFIG.json, with {chromium, extension, userDataDir, pageURL, scenario, screenshot, tag}.

const fs = require('node:fs');
const path = require('node:path');
const puppeteer = require('puppeteer-core');

const config = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
// Bounds only a hang: every wait below is for something the extension does on its own.
const kHang = 60 * 1000;

async function launch() {
    return puppeteer.launch({
        executablePath: config.chromium,
        headless: true,
        pipe: true, // Extensions.loadUnpacked is offered only over the pipe
        enableExtensions: [config.extension],
        userDataDir: config.userDataDir,
        args: ['--no-sandbox', '--no-first-run', '--disable-gpu'],
        protocolTimeout: kHang,
        timeout: kHang,
    });
}

async function backgroundOf(browser) {
    const target = await browser.waitForTarget(
        (candidate) => candidate.type() === 'service_worker' && candidate.url().endsWith('/background.js'),
        { timeout: kHang });
    const worker = await target.worker();
    // The worker's target can show before its script has run: until then its global has no extension API.
    const deadline = Date.now() + kHang;
    while (!(await worker.evaluate(() => typeof chrome !== 'undefined' && !!chrome.tabs))) {
        if (Date.now() > deadline)
            throw new Error('the background never had the extension API');
        await new Promise((resolve) => setTimeout(resolve, 50));
    }
    return { target, worker };
}

async function openPage(browser, worker) {
    const page = await browser.newPage();
    await page.goto(config.pageURL, { timeout: kHang });
    // The tab as the extension sees it, once it has the page's address.
    const deadline = Date.now() + kHang;
    let tab = null;
    while (!tab) {
        if (Date.now() > deadline)
            throw new Error('the page never showed in a tab');
        tab = await worker.evaluate(async (url) => {
            const [found] = await chrome.tabs.query({ url });
            return found ? { id: found.id, windowId: found.windowId } : null;
        }, config.pageURL);
    }
    return { page, tabId: tab.id, windowId: tab.windowId };
}

// Waits until the button's state for the tab is as asked; the background sets it on the tab's own events.
async function waitForEnabled(worker, tabId, enabled) {
    const deadline = Date.now() + kHang;
    while ((await worker.evaluate((id) => chrome.action.isEnabled(id), tabId)) !== enabled) {
        if (Date.now() > deadline)
            throw new Error(`the button never became ${enabled ? 'enabled' : 'disabled'}`);
        await new Promise((resolve) => setTimeout(resolve, 50));
    }
    return enabled;
}

// A breakpoint where the background hands a save to the host: the popup has asked to save and waits, so the test
// can take hold of the popup before the answer can close it.
async function holdSaves(worker) {
    const source = fs.readFileSync(path.join(config.extension, 'background.js'), 'utf8').split('\n');
    const line = source.findIndex((text) => text.includes('return saveOutcome('));
    const session = worker.client;
    await session.send('Debugger.enable');
    const paused = new Promise((resolve) => session.once('Debugger.paused', resolve));
    const { breakpointId } =
        await session.send('Debugger.setBreakpointByUrl', { lineNumber: line, urlRegex: 'background\\.js$' });
    return {
        paused,
        release: async () => {
            await session.send('Debugger.removeBreakpoint', { breakpointId });
            await session.send('Debugger.resume');
        },
    };
}

function popupState(popup) {
    return popup.evaluate(() => ({
        label: document.getElementById('label').textContent,
        urlLabel: document.getElementById('urlLabel').textContent,
        tint: document.getElementById('icon').dataset.tint,
        tagRowShown: !document.getElementById('tagView').hidden,
        tags: [...document.getElementById('tagChoices').children].map((choice) => choice.value),
        width: window.innerWidth,
        height: window.innerHeight,
    }));
}

async function openPopup(browser, worker, windowId) {
    await worker.evaluate((id) => chrome.action.openPopup({ windowId: id }), windowId);
    const target = await browser.waitForTarget((candidate) => candidate.url().endsWith('/popup.html'),
                                               { timeout: kHang });
    const popup = await target.asPage();
    // The popup stays for the screenshot: its closing is recorded instead.
    await popup.evaluate(() => {
        window.close = () => (document.documentElement.dataset.closeAsked = 'true');
    });
    return popup;
}

async function waitForOutcome(popup) {
    await popup.waitForFunction(() => ['saved', 'failed'].includes(document.getElementById('icon').dataset.tint),
                                { timeout: kHang });
}

async function run() {
    const browser = await launch();
    try {
        const { worker } = await backgroundOf(browser);
        const { page, tabId, windowId } = await openPage(browser, worker);
        if (config.scenario === 'action') {
            const enabledOnPage = await waitForEnabled(worker, tabId, true);
            await page.goto('about:blank');
            const enabledOnBlank = await waitForEnabled(worker, tabId, false);
            return { enabledOnPage, enabledOnBlank };
        }
        await waitForEnabled(worker, tabId, true);
        const hold = await holdSaves(worker);
        const popup = await openPopup(browser, worker, windowId);
        const result = {};
        if (config.scenario === 'tags') {
            await popup.waitForSelector('#tagView:not([hidden])', { timeout: kHang });
            result.choosing = await popupState(popup);
            await popup.type('#tagPopUpButton', config.tag);
            await popup.click('#saveButton');
        }
        await hold.paused;
        result.saving = await popupState(popup);
        await hold.release();
        await waitForOutcome(popup);
        result.outcome = await popupState(popup);
        await popup.screenshot({ path: config.screenshot });
        return result;
    } finally {
        await browser.close();
    }
}

run().then(
    (result) => {
        process.stdout.write(JSON.stringify(result) + '\n');
    },
    (error) => {
        process.stderr.write(`${error.stack || error}\n`);
        process.exitCode = 1;
    });
