'use strict';

// Stand-ins for what the extension's scripts use of the browser: its extension namespace and the popup's page.

function fakeEvent() {
    const listeners = [];
    return {
        listeners,
        addListener(listener) {
            listeners.push(listener);
        },
        // Every listener's return value, in order.
        fire(...args) {
            return listeners.map((listener) => listener(...args));
        },
    };
}

// `tabs` are the open tabs; `host(message)` plays the native host (throw for a host that is not installed);
// `lastFocusedNormal` is the tab tabs.query answers for the active tab of the last focused normal window.
function fakeBrowser({ tabs = [], host = () => null, lastFocusedNormal = null } = {}) {
    const calls = { enable: [], disable: [], native: [], queries: [] };
    const api = {
        calls,
        runtime: {
            id: 'our-extension',
            getURL: (path) => 'chrome-extension://our-extension/' + path,
            onMessage: fakeEvent(),
            async sendNativeMessage(name, message) {
                calls.native.push({ name, message });
                return host(message);
            },
        },
        action: {
            async enable(tabId) {
                calls.enable.push(tabId);
            },
            async disable(tabId) {
                calls.disable.push(tabId);
            },
        },
        tabs: {
            onCreated: fakeEvent(),
            onUpdated: fakeEvent(),
            onActivated: fakeEvent(),
            onReplaced: fakeEvent(),
            async get(tabId) {
                const tab = tabs.find((candidate) => candidate.id === tabId);
                if (!tab)
                    throw new Error('No tab with id: ' + tabId);
                return tab;
            },
            async query(filter) {
                calls.queries.push(filter);
                if (filter.active)
                    return lastFocusedNormal ? [lastFocusedNormal] : [];
                return tabs;
            },
        },
    };
    return api;
}

// Sends a message as the extension's own popup does and waits for the background's answer.
function sendFromPopup(api, message, sender = { id: api.runtime.id }) {
    return new Promise((resolve) => {
        const [keepsChannel] = api.runtime.onMessage.fire(message, sender, resolve);
        if (keepsChannel !== true)
            resolve(undefined);
    });
}

// One element of the popup's page: the properties the popup sets, and a trap for markup.
class FakeElement {
    constructor(tagName) {
        this.tagName = tagName;
        this.textContent = '';
        this.hidden = false;
        this.disabled = false;
        this.value = '';
        this.dataset = {};
        this.children = [];
        this.focused = false;
        this.selected = false;
        this.listeners = {};
        this.attributes = {};
    }
    setAttribute(name, value) {
        this.attributes[name] = String(value);
    }
    set innerHTML(markup) {
        throw new Error('markup set into the popup: ' + markup);
    }
    appendChild(child) {
        this.children.push(child);
        return child;
    }
    replaceChildren(...children) {
        this.children = children;
    }
    addEventListener(type, listener) {
        (this.listeners[type] ??= []).push(listener);
    }
    dispatch(type) {
        const event = { type, defaultPrevented: false, preventDefault() { this.defaultPrevented = true; } };
        for (const listener of this.listeners[type] ?? [])
            listener(event);
        return event;
    }
    focus() {
        this.focused = true;
    }
    select() {
        this.selected = true;
    }
}

// The page of popup.html: its elements by id, as the popup looks them up.
function fakePopupDocument() {
    const ids = ['label', 'urlLabel', 'icon', 'progressIndicator', 'tagView', 'tagPopUpButton', 'tagChoices',
                 'saveButton'];
    const elements = Object.fromEntries(ids.map((id) => [id, new FakeElement(id === 'tagView' ? 'form' : 'div')]));
    elements.tagView.hidden = true;
    elements.progressIndicator.hidden = true;
    return {
        elements,
        title: 'Save to Read Later',
        getElementById: (id) => elements[id] ?? null,
        createElement: (tagName) => new FakeElement(tagName),
    };
}

module.exports = { fakeBrowser, fakePopupDocument, sendFromPopup };
