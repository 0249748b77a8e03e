// The article page's functions that the program calls with one JSON object. Loaded as text into the article page.
"use strict";

window.tarvel = window.tarvel || {};

// The feeds a page announces in its head: link elements marked "alternate" (or "feed") that carry a type, their
// addresses made absolute against the page's base. Parsing never runs the page's scripts. Every member is a string:
// title (the link's own, else the page's), href, type as the page wrote it, and link (the page's address).
tarvel.feeds = function (args) {
    const url = String((args && args.url) || "");
    const html = String((args && args.html) || "");
    const doc = new DOMParser().parseFromString(html, "text/html");
    const absolute = function (address, base) {
        try {
            return new URL(address, base).href;
        } catch (error) {
            return null;
        }
    };
    const baseElement = doc.querySelector("base[href]");
    const base = (baseElement && absolute(baseElement.getAttribute("href"), url)) || url;
    const pageTitle = (doc.title || "").trim();
    const feeds = [];
    const seen = new Set();
    for (const element of doc.querySelectorAll("link[href]")) {
        const rel = (element.getAttribute("rel") || "").toLowerCase().split(/\s+/);
        const type = (element.getAttribute("type") || "").trim();
        if ((!rel.includes("alternate") && !rel.includes("feed")) || !type)
            continue;
        const href = absolute(element.getAttribute("href"), base);
        if (!href || !/^https?:/i.test(href) || seen.has(href))
            continue;
        seen.add(href);
        const title = (element.getAttribute("title") || "").trim() || pageTitle;
        feeds.push({ title: title, href: href, type: type, link: url });
    }
    return feeds;
};
