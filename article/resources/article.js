// The article page's script, run in the program's own script world: page and frame scripts never reach `tarvel`
// or the message handlers. The program calls its functions with their arguments written as JSON.
"use strict";

window.tarvel = window.tarvel || {};

tarvel.platform = "[PLATFORM]";
tarvel.nativeContextMenu = "[PLATFORM_NATIVE_CONTEXT_MENU]" === "true";
tarvel.readerMode = false;

// A message to the program; the handlers exist only in this world, and only in the article page itself.
tarvel.post = function (name, body) {
    const handlers = window.webkit && window.webkit.messageHandlers;
    if (handlers && handlers[name])
        handlers[name].postMessage(body);
};

tarvel.log = function (text) {
    tarvel.post("nslog", String(text));
};

// Answers the program's liveness check: the string, not a Boolean.
tarvel.ping = function () {
    return "true";
};

tarvel.setVar = function (name, value) {
    document.documentElement.style.setProperty(name, value);
};

// A style change may not lay the page out again by itself; reading a size forces it.
tarvel.forceRefresh = function () {
    void document.body.offsetHeight;
};

tarvel.didReloadStyle = function () {
    tarvel.postLayout();
};

tarvel.titleHeight = 0;
tarvel.setTitleHeight = function (height) {
    tarvel.titleHeight = Number(height) || 0;
    document.body.style.paddingTop = tarvel.titleHeight + "px";
    tarvel.postLayout();
};

// The reading aid, by the program's own rule: the leading part of each word of the article's text goes into a
// <b class="tarvel-bionic">, text nodes only and never inside script, style, pre or textarea; numbers and
// punctuation stay as they are. Fixation 1 bolds the most of a word and 5 the least; saccade n every n-th word.
tarvel.bionic = false;
tarvel.bionicBoldLength = function (characters, fixation) {
    if (characters <= 0)
        return 0;
    const share = 0.65 - 0.1 * (Math.min(Math.max(fixation, 1), 5) - 1);
    return Math.min(Math.max(Math.ceil(characters * share - 1e-9), 1), characters);
};
tarvel.applyBionic = function (root, fixation, saccade) {
    const words = new Intl.Segmenter(undefined, { granularity: "word" });
    const characters = new Intl.Segmenter(undefined, { granularity: "grapheme" });
    const skipped = new Set(["SCRIPT", "STYLE", "PRE", "TEXTAREA"]);
    const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT, {
        acceptNode(node) {
            for (let parent = node.parentNode; parent && parent !== root; parent = parent.parentNode)
                if (skipped.has(parent.nodeName) || (parent.classList && parent.classList.contains("tarvel-bionic")))
                    return NodeFilter.FILTER_REJECT;
            return NodeFilter.FILTER_ACCEPT;
        },
    });
    const nodes = [];
    while (walker.nextNode())
        nodes.push(walker.currentNode);
    let index = 0;
    for (const node of nodes) {
        const fragment = document.createDocumentFragment();
        let changed = false;
        for (const { segment, isWordLike } of words.segment(node.data)) {
            if (!isWordLike || /^\p{N}+$/u.test(segment) || index++ % saccade !== 0) {
                fragment.append(segment);
                continue;
            }
            const graphemes = Array.from(characters.segment(segment), (part) => part.segment);
            const bold = tarvel.bionicBoldLength(graphemes.length, fixation);
            const b = document.createElement("b");
            b.className = "tarvel-bionic";
            b.textContent = graphemes.slice(0, bold).join("");
            fragment.append(b, graphemes.slice(bold).join(""));
            changed = true;
        }
        if (changed)
            node.replaceWith(fragment);
    }
};
tarvel.removeBionic = function (root) {
    const parents = new Set();
    for (const b of root.querySelectorAll("b.tarvel-bionic")) {
        parents.add(b.parentNode);
        b.replaceWith(b.textContent);
    }
    for (const parent of parents)
        parent.normalize();
};
tarvel.setBionic = function (on, options) {
    const root = document.getElementById("tarvel-article") || document.body;
    const fixation = (options && options.fixation) || 1;
    const saccade = Math.min(Math.max((options && options.saccade) || 1, 1), 5);
    if (root) {
        tarvel.removeBionic(root);
        if (on)
            tarvel.applyBionic(root, fixation, saccade);
    }
    tarvel.bionic = !!on;
    document.documentElement.classList.toggle("bionic", tarvel.bionic);
};

tarvel.resume = function () {
    for (const media of document.querySelectorAll("video, audio"))
        if (media.dataset.tarvelPaused === "1") {
            delete media.dataset.tarvelPaused;
            media.play();
        }
};

tarvel.pause = function () {
    for (const media of document.querySelectorAll("video, audio"))
        if (!media.paused) {
            media.dataset.tarvelPaused = "1";
            media.pause();
        }
};

// The page's size as the program sizes its scroll view by it.
tarvel.postLayout = function () {
    const root = document.documentElement;
    tarvel.post("layout", {
        x: window.scrollX,
        y: window.scrollY,
        width: root.clientWidth,
        documentHeight: root.scrollHeight,
    });
};

// Runs a change of what the page shows, then tells the program it has rendered, once per change.
window.render = function (change) {
    try {
        if (typeof change === "function")
            change();
    } finally {
        tarvel.post("didRender", {});
        tarvel.postLayout();
    }
};

// The article record: its title and HTML in the page; the placeholder headings while there is no HTML.
tarvel.articleContent = null;
tarvel.set = function (content) {
    render(function () {
        tarvel.articleContent = content || null;
        // The room the native title block above the page takes, as "<n>px".
        if (content && content.titleHeight !== undefined) {
            tarvel.titleHeight = parseFloat(content.titleHeight) || 0;
            document.body.style.paddingTop = tarvel.titleHeight + "px";
        }
        const html = String((content && content.html) || "");
        const placeholder = document.getElementById("tarvel-placeholder");
        const body = document.getElementById("tarvel-content");
        placeholder.style.display = html ? "none" : "";
        // The empty record keeps the stream's heading, which the program writes whether this record comes before
        // or after it; an article, or one waiting for its reader view, clears it.
        if (html || (content && content.enteringReader))
            placeholder.querySelector("h1").textContent = "";
        // Parsed where nothing loads, so that every image address gets its prefix before the page asks for it.
        const parsed = new DOMParser().parseFromString(html, "text/html");
        tarvel.prefixImages(parsed);
        body.replaceChildren(...Array.from(parsed.body.childNodes, function (node) {
            return document.importNode(node, true);
        }));
    });
};

// Reader mode: the extracted content in place of the article's own, and back; the title block keeps its room.
tarvel.showInContent = function (html) {
    const placeholder = document.getElementById("tarvel-placeholder");
    const body = document.getElementById("tarvel-content");
    placeholder.style.display = html ? "none" : "";
    const parsed = new DOMParser().parseFromString(html, "text/html");
    tarvel.prefixImages(parsed);
    body.replaceChildren(...Array.from(parsed.body.childNodes, function (node) {
        return document.importNode(node, true);
    }));
};

tarvel.enterReader = function (reader) {
    render(function () {
        tarvel.readerMode = true;
        document.documentElement.classList.add("reader");
        if (reader && reader.titleHeight)
            document.body.style.paddingTop = String(reader.titleHeight);
        tarvel.showInContent(String((reader && reader.html) || ""));
    });
};

tarvel.exitReader = function () {
    render(function () {
        tarvel.readerMode = false;
        document.documentElement.classList.remove("reader");
        const content = tarvel.articleContent;
        tarvel.showInContent(String((content && content.html) || ""));
    });
};

tarvel.prefixSrcset = function (srcset) {
    return srcset.split(",").map(function (candidate) {
        const trimmed = candidate.trim();
        const space = trimmed.search(/\s/);
        return space < 0 ? tarvel.imageAddress(trimmed)
                         : tarvel.imageAddress(trimmed.slice(0, space)) + trimmed.slice(space);
    }).join(", ");
};

tarvel.prefixImages = function (doc) {
    // A video has both: its poster and its stream.
    for (const element of doc.querySelectorAll("img[src], video[src], video[poster], input[src]")) {
        for (const name of ["src", "poster"])
            if (element.hasAttribute(name))
                element.setAttribute(name, tarvel.imageAddress(element.getAttribute(name)));
    }
    for (const element of doc.querySelectorAll("img[srcset], source[srcset]"))
        element.setAttribute("srcset", tarvel.prefixSrcset(element.getAttribute("srcset")));
    // Avatars come as the "--image" address of an inline style.
    for (const element of doc.querySelectorAll("[style*='--image']")) {
        element.setAttribute("style", element.getAttribute("style").replace(
            /(--image\s*:\s*url\(\s*["']?)(https?):/gi, function (match, head, scheme) {
                return head + "tarvel-" + scheme.toLowerCase() + ":";
            }));
    }
    // Media of a known width show at it, never wider than the column.
    for (const element of doc.querySelectorAll("video[data-width], img[data-width]")) {
        const width = Number(element.getAttribute("data-width"));
        if (width > 0)
            element.style.width = String(width) + "px";
    }
};

// Images are served by the program: an address on the plain web schemes gets its "tarvel-" prefix.
tarvel.imageAddress = function (address) {
    return address.replace(/^(https?):/i, function (match, scheme) {
        return "tarvel-" + scheme.toLowerCase() + ":";
    });
};

tarvel.imageRef = function (image) {
    if (!image.dataset.tarvelRef)
        image.dataset.tarvelRef = String(++tarvel.lastImageRef);
    return Number(image.dataset.tarvelRef);
};
tarvel.lastImageRef = 0;

tarvel.imageByRef = function (ref) {
    return document.querySelector('img[data-tarvel-ref="' + String(Number(ref)) + '"]');
};

// The image's rectangle in the view, as the program places the image viewer over it.
tarvel.rectForImage = function (ref) {
    const image = tarvel.imageByRef(ref);
    if (!image)
        return null;
    const rect = image.getBoundingClientRect();
    return { x: rect.left, y: rect.top, width: rect.width, height: rect.height };
};

tarvel.imageTap = function (image) {
    const ref = tarvel.imageRef(image);
    const rect = tarvel.rectForImage(ref);
    return { ref: ref, image: image.currentSrc || image.src || "", x: rect.x, y: rect.y, width: rect.width,
             height: rect.height };
};

// The page's copy stays hidden while the image viewer shows the image over it.
tarvel.setImageHidden = function (hidden, ref) {
    render(function () {
        const image = tarvel.imageByRef(ref);
        if (image)
            image.style.visibility = hidden ? "hidden" : "";
    });
};

// The image a context menu was over, shown large by the program as a tap on it would.
tarvel.viewContextImage = function (ref) {
    const image = tarvel.imageByRef(ref);
    if (image)
        tarvel.post("imgTap", tarvel.imageTap(image));
};

// A two-finger double tap at a point of the view: an image there opens in the image viewer, as a click on it does.
tarvel.contextImageAt = function (x, y) {
    const element = document.elementFromPoint(x, y);
    const image = element && element.closest ? element.closest("img") : null;
    if (image)
        tarvel.post("imgTap", tarvel.imageTap(image));
};

tarvel.readerImageObjects = function (doc) {
    return Array.from(doc.querySelectorAll("img[src]")).map(function (image) {
        return { src: tarvel.imageAddress(image.getAttribute("src")), alt: image.getAttribute("alt") || "" };
    });
};

tarvel.readerImages = function (doc) {
    for (const image of doc.querySelectorAll("img[src]"))
        image.setAttribute("src", tarvel.imageAddress(image.getAttribute("src")));
    return doc;
};

(function () {
    if (!document.documentElement)
        return;
    document.addEventListener("click", function (event) {
        const image = event.target && event.target.closest ? event.target.closest("img") : null;
        if (image)
            tarvel.post("imgTap", tarvel.imageTap(image));
    });
    document.addEventListener("contextmenu", function (event) {
        const image = event.target && event.target.closest ? event.target.closest("img") : null;
        tarvel.post("contextImageRef", image ? { ref: tarvel.imageRef(image), image: image.currentSrc || image.src || "" }
                                             : {});
    });
    let holdTimer = null;
    document.addEventListener("mousedown", function (event) {
        const image = event.target && event.target.closest ? event.target.closest("img") : null;
        if (!image)
            return;
        holdTimer = setTimeout(function () {
            tarvel.post("imgTapAndHold", tarvel.imageTap(image));
        }, 500);
    });
    document.addEventListener("mouseup", function () {
        clearTimeout(holdTimer);
    });
    document.addEventListener("keydown", function (event) {
        tarvel.post("keyDown", { key: event.key, code: event.code });
    });
    window.addEventListener("resize", tarvel.postLayout);
    tarvel.postLayout();
})();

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
