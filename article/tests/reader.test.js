// The reader extraction under Node: the page script and the reader script on a jsdom window, as the article page
// runs them.
"use strict";

const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { test } = require("node:test");

// jsdom is the test's own npm package (tests/dom, installed by scripts/install-deps); the reader script is the one the
// program bundles.
const { JSDOM } = require(path.join(__dirname, "dom/node_modules/jsdom"));
const Readability = require("../resources/readability/Readability.js");
const installReader = require("../resources/reader.js");

function page() {
    const dom = new JSDOM("<!DOCTYPE html><html><body></body></html>", { runScripts: "outside-only" });
    dom.window.eval(fs.readFileSync(path.join(__dirname, "../resources/article.js"), "utf8"));
    const tarvel = installReader(dom.window.tarvel, { DOMParser: dom.window.DOMParser, Readability });
    return { tarvel, window: dom.window };
}
const { tarvel, window } = page();

function card(html) {
    return new window.DOMParser().parseFromString(html, "text/html");
}

// As pages write it: "<" escaped in the JSON, so that no text ends the script element.
function recipePage(recipe) {
    const json = JSON.stringify(recipe).replace(/</g, "\\u003c");
    return "<html><head><title>Page</title><script type='application/ld+json'>" + json +
        "</script></head><body><p>Some story about the dish that nobody reads.</p></body></html>";
}

const pancakes = {
    "@context": "https://schema.org",
    "@type": "Recipe",
    name: "Pancakes",
    image: ["https://example.com/pancakes.jpg"],
    prepTime: "PT10M",
    cookTime: "PT1H30M",
    recipeYield: "4",
    recipeIngredient: ["2 cups flour (sifted)", "1 onion (red (or white))", "1 egg"],
    recipeInstructions: [{ "@type": "HowToStep", text: "Mix" }, { "@type": "HowToStep", text: "Fry" }],
};

test("durations in hours and minutes", () => {
    const cases = [
        ["PT1H30M", "1h 30min"],
        ["PT45M", "45min"],
        ["PT02H05M", "2h 5min"],
        ["PT0H0M", ""],
        ["PT20S", ""],
        ["P1D", "P1D"],
        ["20 minutes", "20 minutes"],
    ];
    for (const [text, expected] of cases)
        assert.equal(tarvel.duration(text), expected, text);
});

test("an ingredient's last parenthesised note goes into italics, nested parentheses kept", () => {
    const cases = [
        ["2 cups flour (sifted)", "2 cups flour <i>sifted</i>"],
        ["1 onion (red (or white))", "1 onion <i>red (or white)</i>"],
        ["salt (a pinch) (to taste)", "salt (a pinch) <i>to taste</i>"],
        ["butter", "butter"],
        ["oil)", "oil</i>"],
    ];
    for (const [text, expected] of cases)
        assert.equal(tarvel.ingredientMarkup(text), expected, text);
});

test("a JSON-LD recipe gives the card and its name as the title", () => {
    const result = tarvel.reader({ html: recipePage(pancakes), url: "https://example.com/pancakes" });
    assert.equal(result.title, "Pancakes");
    const doc = card(result.content);
    assert.equal(doc.querySelector('[data-feeder="recipe"] > img[data-feeder="image"]').getAttribute("src"),
        "https://example.com/pancakes.jpg");
    const ingredients = Array.from(doc.querySelectorAll('p[data-feeder="ingredient"]'), (p) => p.innerHTML);
    assert.deepEqual(ingredients, ["2 cups flour <i>sifted</i>", "1 onion <i>red (or white)</i>", "1 egg"]);
    // Times in order, the timer only on the first shown, then the servings with their own symbol.
    const infos = Array.from(doc.querySelectorAll('div[data-feeder="info"]'));
    assert.deepEqual(infos.map((info) => info.querySelector('[data-feeder="value"]').textContent),
        ["10min", "1h 30min", "4"]);
    assert.deepEqual(infos.map((info) => info.querySelector("img") && info.querySelector("img").getAttribute("src")),
        ["https://sf.symbol/timer", null, "https://sf.symbol/person.2.fill"]);
    assert.equal(doc.querySelectorAll('[data-feeder="infos"] > [data-feeder="vr"]').length, 2);
    assert.ok(doc.querySelector("footer.footer-feeder a[href^='https://']"));
});

test("instruction numbers start again after a heading; notes stay unnumbered", () => {
    const recipe = Object.assign({}, pancakes, {
        recipeInstructions: [
            { "@type": "HowToSection", name: "Dough", itemListElement: [{ text: "Mix" }, { text: "Knead" }] },
            { "@type": "HowToSection", name: "Filling", itemListElement: [{ text: "Stir" }] },
        ],
    });
    const doc = card(tarvel.reader({ html: recipePage(recipe), url: "https://example.com/" }).content);
    const steps = Array.from(doc.querySelectorAll('[data-feeder="instructions"] > p'), (p) => p.textContent);
    assert.deepEqual(steps, ["Dough", "1 Mix", "2 Knead", "Filling", "1 Stir"]);
    assert.deepEqual(Array.from(doc.querySelectorAll('[data-feeder="instructions"] > [data-feeder="heading"]'),
        (p) => p.textContent), ["Dough", "Filling"]);
});

test("without preparation time the cooking time carries the timer", () => {
    const recipe = Object.assign({}, pancakes, { prepTime: undefined, totalTime: "PT2H" });
    const doc = card(tarvel.reader({ html: recipePage(recipe), url: "https://example.com/" }).content);
    const infos = Array.from(doc.querySelectorAll('div[data-feeder="info"]'));
    assert.deepEqual(infos.map((info) => info.getAttribute("data-feeder-img")), ["true", null, "true"]);
    assert.equal(infos[0].querySelector('[data-feeder="label"]').textContent, "Cook");
});

test("a recipe's texts are shown as text, never as markup", () => {
    const recipe = Object.assign({}, pancakes, {
        name: "Pie <img src=x onerror=alert(1)>",
        description: "Crisp &amp; sweet",
        recipeIngredient: ["<img src=x onerror=alert(1)> (<b>bold</b>)", "flour"],
        recipeInstructions: ["<script>alert(1)</script>Bake", "Serve"],
        image: "javascript:alert(1)",
    });
    const result = tarvel.reader({ html: recipePage(recipe), url: "https://example.com/" });
    const doc = card(result.content);
    assert.equal(doc.querySelectorAll("[onerror], script, b").length, 0);
    assert.equal(doc.querySelector('img[data-feeder="image"]'), null, "no image from a script address");
    assert.equal(doc.querySelector('p[data-feeder="ingredient"]').innerHTML,
        "&lt;img src=x onerror=alert(1)&gt; <i>&lt;b&gt;bold&lt;/b&gt;</i>");
    assert.equal(doc.querySelector('p[data-feeder="instruction"]').textContent, "1 <script>alert(1)</script>Bake");
    assert.equal(doc.querySelector('p[data-feeder="description"]').textContent, "Crisp & sweet");
    assert.equal(result.title, "Pie <img src=x onerror=alert(1)>");
});

test("a recipe without instructions is read as an article", () => {
    const recipe = Object.assign({}, pancakes, { recipeInstructions: [] });
    const result = tarvel.reader({ html: recipePage(recipe), url: "https://example.com/" });
    assert.ok(!result || !/data-feeder="recipe"/.test(result.content || ""));
});

test("recipe-card markup gives group headings and ingredient notes", () => {
    const html = `<html><body><h2 class="wprm-recipe-name">Soup</h2>
        <div class="wprm-recipe-ingredient-group-name">Broth</div>
        <li class="wprm-recipe-ingredient"><span class="wprm-recipe-ingredient-amount">1</span>
          <span class="wprm-recipe-ingredient-unit">l</span> <span class="wprm-recipe-ingredient-name">water</span>
          <span class="wprm-recipe-ingredient-notes">cold</span></li>
        <div class="wprm-recipe-instruction-text">Boil</div></body></html>`;
    const recipe = tarvel.feeder(card(html));
    assert.deepEqual(recipe._title, [{ text: "Soup" }]);
    assert.deepEqual(recipe._ingredients, [{ text: "# Broth" }, { text: "1 l water (cold)" }]);
    assert.deepEqual(recipe._instructions, [{ text: "Boil" }]);
    assert.deepEqual(recipe._imageWrapper, []);
});

test("a microdata recipe is read from its item scope", () => {
    const html = `<html><head><title>Soup page</title></head><body>
        <div itemscope itemtype="https://schema.org/Recipe"><h1 itemprop="name">Tomato soup</h1>
        <meta itemprop="totalTime" content="PT40M"><span itemprop="recipeYield">2</span>
        <span itemprop="recipeYield">2 bowls</span>
        <ul><li itemprop="recipeIngredient">4   tomatoes</li><li itemprop="recipeIngredient">1 l stock</li></ul>
        <ol><li itemprop="recipeInstructions">Simmer</li><li itemprop="recipeInstructions">Blend</li></ol>
        </div></body></html>`;
    const recipe = tarvel.feeder(card(html));
    assert.deepEqual(recipe._title, [{ text: "Tomato soup" }]);
    assert.deepEqual(recipe._ingredients, [{ text: "4 tomatoes" }, { text: "1 l stock" }]);
    assert.deepEqual(recipe._instructions, [{ text: "Simmer" }, { text: "Blend" }]);
    const doc = card(tarvel.recipeCard(recipe));
    const values = Array.from(doc.querySelectorAll('[data-feeder="value"]'), (span) => span.textContent);
    assert.deepEqual(values, ["40min", "2 bowls"], "the longest yield");
});

test("an embed address gives only its frame; a script address gives none", () => {
    const embed = (href) => "<html><head><link itemprop='embedUrl' href='" + href + "'></head><body><article>" +
        "<h1>Clip</h1>" + "<p>A long enough paragraph about the clip, written to be read. ".repeat(12) +
        "</p></article></body></html>";
    assert.deepEqual(tarvel.reader({ html: embed("https://video.example/embed/1?a=1&b=\"2"), url: "https://x/" }),
        { content: '<iframe src="https://video.example/embed/1?a=1&amp;b=&quot;2"></iframe>', title: null });
    const other = tarvel.reader({ html: embed("javascript:alert(1)"), url: "https://x/" });
    assert.ok(other && !/iframe/.test(other.content || ""), "no frame for a script address");
});

const story = (excerpt) => `<html><head><title>Harbour news</title>
    <meta name="description" content="${excerpt}"></head><body><article><h1>Harbour news</h1>
    ${"<p>The harbour opened again on Monday after weeks of repairs to the old sea wall and its gates.</p>".repeat(8)}
    <a href="#top">Top</a><ul><li></li><li>kept</li></ul></article></body></html>`;

test("an excerpt heading only when the excerpt is new and complete", () => {
    const cases = [
        ["A new wall for the town", true],
        ["The harbour opened again on Monday", false],
        ["Everything about the wall...", false],
        ["Everything about the wall…", false],
        ["Everything about the wall [...]", false],
    ];
    for (const [excerpt, heading] of cases) {
        const result = tarvel.reader({ html: story(excerpt), url: "https://news.example/harbour" });
        assert.equal(result.title, "Harbour news");
        const doc = card(result.content);
        assert.equal(doc.querySelector("h3") ? doc.querySelector("h3").textContent : null, heading ? excerpt : null,
            excerpt);
    }
});

test("the article's clean-up drops in-page links and empty list items", () => {
    const result = tarvel.reader({ html: story("A new wall for the town"), url: "https://news.example/harbour" });
    const doc = card(result.content);
    assert.equal(doc.querySelectorAll("a[href^='#']").length, 0);
    assert.deepEqual(Array.from(doc.querySelectorAll("li"), (li) => li.textContent), ["kept"]);
    assert.equal(tarvel.readerMode, false);
});

test("a page with nothing to read gives no content and no title", () => {
    assert.deepEqual(tarvel.reader({ html: "<html><body></body></html>", url: "https://x/" }),
        { content: null, title: null });
});

test("the site fixes copy a lazy image's source and lift an image out of its figure wrapper", () => {
    const doc = card(`<html><head></head><body><img data-src="https://x/a.jpg">
        <figure><div><span><img src="https://x/b.jpg"></span></div><figcaption>B</figcaption></figure></body></html>`);
    tarvel.prepareForReader(doc, "https://x/page");
    assert.equal(doc.querySelector("base").getAttribute("href"), "https://x/page");
    assert.equal(doc.querySelector("img").getAttribute("src"), "tarvel-https://x/a.jpg");
    assert.equal(doc.querySelector("figure > img").getAttribute("src"), "tarvel-https://x/b.jpg");
    assert.equal(doc.querySelector("figure span"), null);
});
