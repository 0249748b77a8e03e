'use strict';

const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const { test } = require('node:test');

const extension = path.join(__dirname, '../../webextension');
const manifest = JSON.parse(fs.readFileSync(path.join(extension, 'manifest.json'), 'utf8'));

// Chromium's id of an unpacked extension with a "key": the SHA-256 of the key, its first 32 hex digits as a-p.
function chromiumId(key) {
    const digest = crypto.createHash('sha256').update(Buffer.from(key, 'base64')).digest('hex').slice(0, 32);
    return [...digest].map((digit) => String.fromCharCode(97 + parseInt(digit, 16))).join('');
}

test('one Manifest V3 loads in both browsers', () => {
    assert.equal(manifest.manifest_version, 3);
    assert.equal(manifest.browser_specific_settings.gecko.id, 'browser-save@tarvelapp.com');
    // Firefox runs background.scripts, Chromium the service worker; both the same file.
    assert.deepEqual(manifest.background, { service_worker: 'background.js', scripts: ['background.js'] });
    assert.deepEqual([...manifest.permissions].sort(), ['nativeMessaging', 'tabs']);
    assert.equal(manifest.action.default_popup, 'popup.html');
    assert.equal(manifest.host_permissions, undefined, 'it reads no page');
    assert.equal(chromiumId(manifest.key), 'nkamgoemhmcjdbeafkpdjjabgdmkhmji');
});

test('every file the manifest and the popup name is there', () => {
    const named = [
        manifest.background.service_worker,
        ...manifest.background.scripts,
        manifest.action.default_popup,
        ...Object.values(manifest.action.default_icon),
        ...Object.values(manifest.icons),
    ];
    const popup = fs.readFileSync(path.join(extension, 'popup.html'), 'utf8');
    for (const [, file] of popup.matchAll(/(?:src|href)="([^"]+)"/g))
        named.push(file);
    const css = fs.readFileSync(path.join(extension, 'popup.css'), 'utf8');
    for (const [, file] of css.matchAll(/url\("([^"]+)"\)/g))
        named.push(file);
    for (const file of named)
        assert.ok(fs.existsSync(path.join(extension, file)), file);
});

test('every language names every text the manifest and the scripts look up', () => {
    const locales = path.join(extension, '_locales');
    const english = JSON.parse(fs.readFileSync(path.join(locales, manifest.default_locale, 'messages.json'), 'utf8'));
    const named = new Set();
    for (const [, name] of JSON.stringify(manifest).matchAll(/__MSG_(\w+)__/g))
        named.add(name);
    for (const script of ['popup.js', 'background.js']) {
        const source = fs.readFileSync(path.join(extension, script), 'utf8');
        for (const [, looked, texted] of source.matchAll(/getMessage\('(\w+)'\)|text\('(\w+)'/g))
            named.add(looked ?? texted);
    }
    for (const name of named)
        assert.ok(english[name], `${name} is in the default language`);
    for (const language of fs.readdirSync(locales)) {
        const messages = JSON.parse(fs.readFileSync(path.join(locales, language, 'messages.json'), 'utf8'));
        assert.deepEqual(Object.keys(messages).sort(), Object.keys(english).sort(), language);
        for (const [name, { message }] of Object.entries(messages))
            assert.ok(typeof message === 'string' && message !== '', `${language}: ${name}`);
    }
});

// The host manifests as written, and as the build configured them for its own host.
const hostName = require(path.join(extension, 'background.js')).kHostName;
const templates = path.join(__dirname, '../../host');
function hostManifests() {
    const found = [];
    for (const browser of ['chromium', 'firefox']) {
        const template = path.join(templates, `${hostName}.${browser}.json.in`);
        found.push({ browser, file: template, manifest: JSON.parse(fs.readFileSync(template, 'utf8')) });
        const built = process.env.TARVEL_BROWSER_HOST_MANIFESTS;
        if (built) {
            const file = path.join(built, browser, `${hostName}.json`);
            found.push({ browser, file, built: true, manifest: JSON.parse(fs.readFileSync(file, 'utf8')) });
        }
    }
    return found;
}

test('each host manifest lets only our extension start the host', () => {
    const allowed = {
        chromium: { allowed_origins: [`chrome-extension://${chromiumId(manifest.key)}/`] },
        firefox: { allowed_extensions: [manifest.browser_specific_settings.gecko.id] },
    };
    for (const { browser, file, built, manifest: host } of hostManifests()) {
        const { name, path: hostPath, type, description, ...rest } = host;
        assert.equal(name, hostName, file);
        assert.equal(type, 'stdio', file);
        assert.equal(typeof description, 'string', file);
        assert.deepEqual(rest, allowed[browser], file);
        if (built) {
            assert.ok(path.isAbsolute(hostPath), file);
            assert.equal(path.basename(hostPath), 'tarvel-browser-save', file);
        }
    }
});
