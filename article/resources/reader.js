// Reader mode's extraction, appended to the page script: a downloaded page made into its readable part, its recipe
// card or its video frame. The page runs it on `tarvel` with the window's parser and Readability; Node's tests
// require it and install it on a jsdom window the same way.
"use strict";

(function (install) {
    if (typeof module === "object" && module.exports)
        module.exports = install;
    else
        install(window.tarvel, { DOMParser: window.DOMParser, Readability: window.Readability });
})(function (tarvel, env) {
    const parse = function (html) {
        return new env.DOMParser().parseFromString(html, "text/html");
    };
    const isWebAddress = function (address) {
        return /^https?:\/\//i.test(String(address || "").trim());
    };
    const escapeHTML = function (text) {
        return String(text).replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
            .replace(/"/g, "&quot;").replace(/'/g, "&#39;");
    };
    // Structured data often carries character references; they are decoded once, so that escaping shows them as
    // the characters they stand for. Only references are read, never tags.
    let entityDocument = null;
    const decodeEntities = function (text) {
        return String(text).replace(/&(#\d+|#x[0-9a-f]+|[a-z][a-z0-9]*);/gi, function (reference) {
            entityDocument = entityDocument || parse("");
            const holder = entityDocument.createElement("div");
            holder.innerHTML = reference;
            return holder.textContent;
        });
    };
    // What a person sees of an element; jsdom has no layout, so no innerText there.
    const visibleText = function (element) {
        if (!element)
            return "";
        return typeof element.innerText === "string" ? element.innerText : element.textContent || "";
    };
    // Runs of white space inside a line become one space; line breaks between blocks stay.
    const normalised = function (text) {
        return String(text || "").split(/\r?\n/).map(function (line) {
            return line.replace(/[\s\u00a0]+/g, " ").trim();
        }).filter(Boolean).join("\n");
    };

    tarvel.duration = function (text) {
        const value = String(text);
        const match = /^PT(?:(\d+)H)?(?:(\d+)M)?(?:(\d+)S)?$/.exec(value);
        if (!match)
            return value;
        const words = [];
        if (match[1] !== undefined && parseInt(match[1], 10) > 0)
            words.push(parseInt(match[1], 10) + "h");
        if (match[2] !== undefined && parseInt(match[2], 10) > 0)
            words.push(parseInt(match[2], 10) + "min");
        return words.join(" ");
    };

    // The recipe extractor: every field a list of {text} or {url} items, from the first source that has it.
    const fieldNames = ["_link", "_source", "_id", "_images", "_title", "_text", "_ingredients", "_instructions",
        "_author", "_yield", "_prepTime", "_cookTime", "_totalTime", "_category", "_cuisine", "_diet", "_nutrition",
        "_notes", "_dataItems", "_noscript_redirect_", "_imageWrapper"];
    const emptyRecipe = function () {
        const recipe = {};
        for (const name of fieldNames)
            recipe[name] = [];
        return recipe;
    };
    const texts = function (values) {
        return values.map(normalised).filter(Boolean).map(function (text) {
            return { text: text };
        });
    };
    const list = function (value) {
        if (value === undefined || value === null)
            return [];
        return Array.isArray(value) ? value : [value];
    };
    const named = function (value) {
        return list(value).map(function (entry) {
            return entry && typeof entry === "object" ? entry.name || entry.text || "" : String(entry);
        });
    };

    const isRecipeType = function (type) {
        return list(type).some(function (name) {
            return name === "Recipe" || name === "recipe" || /\/Recipe$/.test(String(name));
        });
    };
    const findRecipe = function (value, depth) {
        if (!value || typeof value !== "object" || depth > 20)
            return null;
        if (Array.isArray(value)) {
            for (const entry of value) {
                const found = findRecipe(entry, depth + 1);
                if (found)
                    return found;
            }
            return null;
        }
        if (isRecipeType(value["@type"]))
            return value;
        for (const key of Object.keys(value)) {
            const found = findRecipe(value[key], depth + 1);
            if (found)
                return found;
        }
        return null;
    };
    const jsonImages = function (value) {
        return list(value).map(function (image) {
            return image && typeof image === "object" ? image.url || image.contentUrl || "" : String(image);
        }).filter(isWebAddress).map(function (url) {
            return { url: url.trim() };
        });
    };
    const jsonInstructions = function (value) {
        const steps = [];
        const walk = function (entry) {
            if (entry === null || entry === undefined)
                return;
            if (typeof entry !== "object") {
                for (const line of String(entry).split(/\r?\n/))
                    steps.push(line);
                return;
            }
            if (Array.isArray(entry)) {
                entry.forEach(walk);
                return;
            }
            if (list(entry["@type"]).includes("HowToSection") || entry.itemListElement) {
                if (entry.name)
                    steps.push("# " + entry.name);
                walk(entry.itemListElement);
                return;
            }
            steps.push(entry.text || entry.name || "");
        };
        walk(value);
        return texts(steps);
    };
    const jsonNutrition = function (value) {
        if (!value || typeof value !== "object")
            return [];
        return texts(Object.keys(value).filter(function (key) {
            return key[0] !== "@" && typeof value[key] !== "object";
        }).map(function (key) {
            return key.replace(/Content$/, "") + ": " + value[key];
        }));
    };
    const fromJSONLD = function (doc) {
        for (const script of doc.querySelectorAll("script")) {
            if (!(script.getAttribute("type") || "").includes("ld+json"))
                continue;
            let data;
            try {
                data = JSON.parse(script.textContent);
            } catch (error) {
                continue;
            }
            const recipe = findRecipe(data, 0);
            if (!recipe)
                continue;
            const text = function (value) {
                return texts(named(value).map(String));
            };
            return {
                _link: text(recipe.url),
                _source: text(recipe.publisher),
                _id: text(recipe["@id"]),
                _images: jsonImages(recipe.image),
                _title: text(recipe.name),
                _text: text(recipe.description),
                _ingredients: text(recipe.recipeIngredient || recipe.ingredients),
                _instructions: jsonInstructions(recipe.recipeInstructions),
                _author: text(recipe.author),
                _yield: text(recipe.recipeYield),
                _prepTime: text(recipe.prepTime),
                _cookTime: text(recipe.cookTime),
                _totalTime: text(recipe.totalTime),
                _category: text(recipe.recipeCategory),
                _cuisine: text(recipe.recipeCuisine),
                _diet: text(recipe.suitableForDiet),
                _nutrition: jsonNutrition(recipe.nutrition),
            };
        }
        return {};
    };

    const fromMicrodata = function (doc) {
        let scope = null;
        for (const element of doc.querySelectorAll("[itemtype], [typeof]")) {
            const itemtype = element.getAttribute("itemtype") || "";
            const vocabulary = element.getAttribute("vocab") || "";
            if (/\/Recipe$/.test(itemtype.trim()) ||
                (/schema\.org/.test(vocabulary) && element.getAttribute("typeof") === "Recipe")) {
                scope = element;
                break;
            }
        }
        scope = scope || doc;
        const value = function (element) {
            return element.getAttribute("content") || element.getAttribute("datetime") || visibleText(element);
        };
        const property = function (names) {
            const found = [];
            for (const name of names)
                for (const element of scope.querySelectorAll('[itemprop="' + name + '"], [property="' + name + '"]'))
                    found.push(value(element));
            return texts(found);
        };
        const images = [];
        for (const element of scope.querySelectorAll('[itemprop="image"], [property="image"]')) {
            const url = element.getAttribute("src") || element.getAttribute("content") || element.getAttribute("href");
            if (isWebAddress(url))
                images.push({ url: url.trim() });
        }
        return {
            _images: images,
            _title: property(["name"]).slice(0, 1),
            _text: property(["description"]).slice(0, 1),
            _ingredients: property(["recipeIngredient", "ingredients"]),
            _instructions: property(["recipeInstructions"]),
            _author: property(["author"]).slice(0, 1),
            _yield: property(["recipeYield"]),
            _prepTime: property(["prepTime"]).slice(0, 1),
            _cookTime: property(["cookTime"]).slice(0, 1),
            _totalTime: property(["totalTime"]).slice(0, 1),
            _category: property(["recipeCategory"]),
            _cuisine: property(["recipeCuisine"]),
        };
    };

    // Recipe cards of the common plug-in markup: group names become headings, ingredient notes go in parentheses.
    const fromRecipeCard = function (doc) {
        const grouped = function (itemSelector, groupSelector) {
            const items = [];
            for (const element of doc.querySelectorAll(itemSelector + ", " + groupSelector)) {
                if (element.matches(groupSelector))
                    items.push("# " + visibleText(element));
                else
                    items.push(itemSelector === ".wprm-recipe-ingredient" ? ingredientText(element)
                                                                          : visibleText(element));
            }
            return texts(items);
        };
        const ingredientText = function (element) {
            const parts = [];
            for (const name of ["amount", "unit", "name"]) {
                const part = element.querySelector(".wprm-recipe-ingredient-" + name);
                if (part)
                    parts.push(visibleText(part).trim());
            }
            const notes = element.querySelector(".wprm-recipe-ingredient-notes");
            const note = notes ? visibleText(notes).trim().replace(/^\((.*)\)$/, "$1") : "";
            const text = parts.length ? parts.filter(Boolean).join(" ") : visibleText(element);
            return note ? text + " (" + note + ")" : text;
        };
        const one = function (selector) {
            const element = doc.querySelector(selector);
            return element ? texts([visibleText(element)]) : [];
        };
        return {
            _title: one(".wprm-recipe-name"),
            _text: one(".wprm-recipe-summary"),
            _ingredients: grouped(".wprm-recipe-ingredient", ".wprm-recipe-ingredient-group-name"),
            _instructions: grouped(".wprm-recipe-instruction-text", ".wprm-recipe-instruction-group-name"),
            _notes: one(".wprm-recipe-notes"),
        };
    };

    // Recipe sites without structured data: per field, the first selector that yields anything.
    const siteTable = {
        _title: [".recipe-title", ".recipe-header h1", "h1.recipe-name"],
        _text: [".recipe-summary", ".recipe-intro"],
        _images: [".recipe-image img", ".recipe-header img"],
        _forcedImage: [],
        _totalTime: [".recipe-total-time"],
        _yield: [".recipe-yield", ".recipe-servings"],
        _notes: [".recipe-notes li", ".recipe-notes p"],
        _ingredients: [".recipe-ingredients li", ".ingredients-list li", "ul.ingredients li"],
        _instructions: [".recipe-instructions li", ".recipe-method li", "ol.instructions li", ".method-steps p"],
        _forcedInstructions: [],
    };
    const headingSelector = "h2, h3, h4, .heading, .group-title";
    const fromSiteTable = function (doc) {
        const recipe = {};
        for (const field of Object.keys(siteTable)) {
            for (const selector of siteTable[field]) {
                let items;
                if (field === "_images" || field === "_forcedImage") {
                    items = Array.from(doc.querySelectorAll(selector), function (image) {
                        return image.currentSrc || image.getAttribute("src") || "";
                    }).filter(isWebAddress).map(function (url) {
                        return { url: url.trim() };
                    });
                } else {
                    items = texts(Array.from(doc.querySelectorAll(selector), function (element) {
                        const text = visibleText(element);
                        return element.matches(headingSelector) && text.trim() ? "# " + text : text;
                    }));
                }
                if (items.length) {
                    recipe[field] = items;
                    break;
                }
            }
        }
        return recipe;
    };

    const metaContent = function (doc, property) {
        const meta = doc.querySelector('meta[property="' + property + '"], meta[name="' + property + '"]');
        return meta ? (meta.getAttribute("content") || "").trim() : "";
    };
    const dataItems = function (doc) {
        const ignored = "script, style, nav, form, audio, video, picture, figure, iframe, noscript";
        return texts(Array.from(doc.querySelectorAll("p, ul, ol, table, h1, h2, h3, h4, h5, h6"), function (element) {
            return element.closest(ignored) ? "" : visibleText(element);
        }));
    };

    tarvel.feeder = function (doc) {
        const jsonld = fromJSONLD(doc);
        const microdata = fromMicrodata(doc);
        const card = fromRecipeCard(doc);
        const site = fromSiteTable(doc);
        const sources = [jsonld, microdata, card, site];
        const first = function (field, from) {
            for (const source of from || sources)
                if (source[field] && source[field].length)
                    return source[field];
            return [];
        };
        const recipe = emptyRecipe();
        for (const name of fieldNames)
            recipe[name] = first(name);
        // The longest ingredient list wins; on a tie the better source, in the order above.
        recipe._ingredients = [];
        for (const source of sources)
            if (source._ingredients && source._ingredients.length > recipe._ingredients.length)
                recipe._ingredients = source._ingredients;
        const jsonSteps = (jsonld._instructions || []).length;
        const siteSteps = (site._instructions || []).length;
        if (site._forcedInstructions && site._forcedInstructions.length)
            recipe._instructions = site._forcedInstructions;
        else if (jsonSteps <= 1 && siteSteps > 1)
            recipe._instructions = site._instructions;
        const described = [site, jsonld, microdata, card];
        recipe._title = first("_title", described);
        recipe._text = first("_text", described);
        if (!recipe._title.length) {
            const title = metaContent(doc, "og:title");
            recipe._title = title.length > 5 ? texts([title]) : texts([doc.title || ""]);
        }
        if (!recipe._text.length) {
            const description = metaContent(doc, "og:description");
            recipe._text = description.length > 5 ? texts([description]) : [];
        }
        recipe._images = first("_forcedImage", [site]);
        if (!recipe._images.length)
            recipe._images = first("_images");
        if (!recipe._images.length && /^http/.test(metaContent(doc, "og:image")))
            recipe._images = [{ url: metaContent(doc, "og:image") }];
        recipe._link = first("_link", [jsonld, microdata]);
        if (!recipe._link.length && doc.URL && doc.URL !== "about:blank")
            recipe._link = [{ url: doc.URL }];
        recipe._source = jsonld._source || [];
        recipe._id = jsonld._id || [];
        recipe._dataItems = dataItems(doc);
        recipe._noscript_redirect_ = [];
        for (const meta of doc.querySelectorAll('head noscript meta[http-equiv="refresh" i]'))
            recipe._noscript_redirect_.push({ text: meta.getAttribute("content") || "" });
        recipe._imageWrapper = [];
        return recipe;
    };

    // The card's markup. Item texts are escaped before the card's own tags go in, so a page's markup stays text.
    const symbol = function (name) {
        return '<img src="https://sf.symbol/' + name + '">';
    };
    const longest = function (items) {
        let value = "";
        for (const item of items) {
            const text = String(item.text || "");
            if (text.length > value.length)
                value = text;
        }
        return value.trim();
    };
    const itemText = function (item) {
        return escapeHTML(decodeEntities(item.text || ""));
    };
    const isHeading = function (item) {
        return String(item.text || "").startsWith("#");
    };
    const headingMarkup = function (item) {
        return '<p data-feeder="heading">' + escapeHTML(decodeEntities(String(item.text).slice(1).trim())) + "</p>";
    };
    // "2 cups flour (sifted)": the last parenthesised part, nested parentheses and all, in italics.
    tarvel.ingredientMarkup = function (text) {
        if (!text.endsWith(")"))
            return text;
        let depth = 0;
        for (let index = text.length - 1; index >= 0; --index) {
            if (text[index] === ")")
                ++depth;
            else if (text[index] === "(" && --depth === 0)
                return text.slice(0, index) + "<i>" + text.slice(index + 1, -1) + "</i>";
        }
        return text.slice(0, -1) + "</i>";
    };
    tarvel.recipeCard = function (recipe) {
        let html = '<div data-feeder="recipe">';
        if (recipe._images.length && isWebAddress(recipe._images[0].url))
            html += '<img data-feeder="image" src="' + escapeHTML(recipe._images[0].url.trim()) + '">';
        const infos = [];
        let timerShown = false;
        for (const [field, label] of [["_prepTime", "Prep"], ["_cookTime", "Cook"], ["_totalTime", "Total"]]) {
            if (!recipe[field].length)
                continue;
            let value = "";
            for (const item of recipe[field]) {
                const text = String(item.text || "");
                if (text.length > value.length)
                    value = tarvel.duration(text.trim());
            }
            if (!value)
                continue;
            const image = !timerShown;
            timerShown = true;
            infos.push('<div data-feeder="info"' + (image ? ' data-feeder-img="true">' + symbol("timer") : ">") +
                '<div><span data-feeder="value">' + escapeHTML(value) + '</span> <span data-feeder="label">' +
                label + "</span></div></div>");
        }
        if (recipe._yield.length) {
            const value = longest(recipe._yield);
            if (value)
                infos.push('<div data-feeder="info" data-feeder-img="true">' + symbol("person.2.fill") +
                    '<div><span data-feeder="value">' + escapeHTML(decodeEntities(value)) +
                    '</span> <span data-feeder="label">Servings</span></div></div>');
        }
        if (infos.length)
            html += '<div data-feeder="infos">' + infos.join('&nbsp;<span data-feeder="vr"></span>') + "</div>";
        const blocks = [];
        if (recipe._text.length)
            blocks.push('<div data-feeder="description">' + recipe._text.map(function (item) {
                return '<p data-feeder="description">' + itemText(item) + "</p>";
            }).join("") + "</div>");
        blocks.push('<div data-feeder="ingredients">' + recipe._ingredients.map(function (item) {
            return isHeading(item) ? headingMarkup(item)
                                   : '<p data-feeder="ingredient">' + tarvel.ingredientMarkup(itemText(item)) + "</p>";
        }).join("") + "</div>");
        let number = 0;
        blocks.push('<div data-feeder="instructions">' + recipe._instructions.map(function (item) {
            if (isHeading(item)) {
                number = 0;
                return headingMarkup(item);
            }
            return '<p data-feeder="instruction"><span data-feeder="paragraph-number">' + ++number + " </span>" +
                itemText(item) + "</p>";
        }).join("") + "</div>");
        if (recipe._notes.length)
            blocks.push('<div data-feeder="notes">' + recipe._notes.map(function (item) {
                return isHeading(item) ? headingMarkup(item) : '<p data-feeder="note">' + itemText(item) + "</p>";
            }).join("") + "</div>");
        html += blocks.join("<hr>");
        html += '<footer class="footer-feeder"><span>Powered by</span> ' +
            '<a href="https://tarvelapp.com/recipes">Tarvel Recipes</a></footer>';
        return html + "</div>";
    };

    // The site fixes that let Readability find the article of pages it would otherwise miss or mangle.
    const remove = function (doc, selector) {
        for (const element of doc.querySelectorAll(selector))
            element.remove();
    };
    tarvel.prepareForReader = function (doc, url) {
        const head = doc.head || doc.documentElement.insertBefore(doc.createElement("head"), doc.body);
        const base = doc.createElement("base");
        base.setAttribute("href", url);
        head.prepend(base);
        const aside = doc.getElementById("aside");
        if (aside) {
            const replacement = doc.createElement("aside");
            replacement.innerHTML = aside.innerHTML;
            aside.replaceWith(replacement);
        }
        for (const element of doc.querySelectorAll(".media-wrapper"))
            element.setAttribute("class", "");
        remove(doc, ".enlarge_measure > .img_wrap > img, * > .enlarge_html, * > .toggle-caption");
        for (const holder of doc.querySelectorAll("div.gallery > ul > li > figure > div.image")) {
            const item = holder.closest("li");
            if (!holder.children.length && item && item.getAttribute("data-src")) {
                const image = doc.createElement("img");
                image.setAttribute("src", item.getAttribute("data-src"));
                image.setAttribute("alt", "");
                holder.replaceChildren(image);
            }
        }
        for (const element of doc.querySelectorAll("img[data-src], video[data-src], iframe[data-src]"))
            if (!element.hasAttribute("src") && !element.hasAttribute("srcset"))
                element.setAttribute("src", element.getAttribute("data-src"));
        for (const image of doc.querySelectorAll("#root article div > noscript > img")) {
            const outer = image.parentElement.parentElement;
            const children = outer ? Array.from(outer.children) : [];
            if (children.length === 3 && children[0].tagName === "DIV" && children[1].tagName === "IMG" &&
                children[2].tagName === "NOSCRIPT" && children[0].children.length === 1 &&
                children[0].children[0].tagName === "IMG") {
                outer.replaceChildren(image);
            }
        }
        remove(doc, ".highlight__panel.js-actions-panel");
        for (const image of doc.querySelectorAll("figure img")) {
            let top = image;
            for (let parent = image.parentElement; parent && parent.tagName !== "FIGURE" &&
                 !(parent.textContent || "").trim(); parent = parent.parentElement)
                top = parent;
            if (top !== image) {
                top.before(image);
                top.remove();
            }
        }
        const components = doc.querySelectorAll("main article#content .duet--article--article-body-component-container" +
            " .duet--article--article-body-component");
        const leading = doc.querySelectorAll("main article#content > div:first-child figure");
        if (components.length && leading.length === 1)
            components[0].before(leading[0]);
        remove(doc, ".js_commerce-inset-permalink");
        for (const slide of doc.querySelectorAll(".js_slide")) {
            if (slide.children.length !== 4)
                continue;
            slide.children[3].remove();
            slide.children[0].remove();
            const [first, second] = slide.children;
            const figure = second.querySelector("figure");
            for (const image of second.querySelectorAll("img")) {
                if (figure)
                    figure.prepend(image);
                else
                    first.append(image);
            }
        }
        if (tarvel.readerImageObjects)
            tarvel.readerImageObjects(doc);
        if (tarvel.readerImages)
            tarvel.readerImages(doc);
        return doc;
    };

    const squeezed = function (text) {
        return String(text || "").replace(/[\s\u00ad]+/g, "").toLowerCase();
    };

    tarvel.reader = function (args) {
        tarvel.readerMode = false;
        const html = String((args && args.html) || "");
        const url = String((args && args.url) || "");
        const doc = parse(html);

        for (const link of doc.querySelectorAll('link[itemprop="embedUrl"]')) {
            const address = (link.getAttribute("href") || "").trim();
            // Only a web address becomes a frame: a "javascript:" one would run in the page.
            if (isWebAddress(address))
                return { content: '<iframe src="' + escapeHTML(address) + '"></iframe>', title: null };
        }

        const recipe = tarvel.feeder(doc);
        if (recipe._ingredients.length && recipe._instructions.length && recipe._title.length)
            return { content: tarvel.recipeCard(recipe), title: recipe._title[0].text };

        // The visible text, line by line, for pages whose markup Readability cannot read; as text, never as markup.
        const lines = visibleText(doc.body).split(/\r?\n/).map(function (line) {
            return line.trim();
        }).filter(Boolean);
        const fallback = "<html><head></head><body>" + lines.map(function (line) {
            return "<p>" + escapeHTML(line) + "</p>";
        }).join("") + "</body></html>";
        let article = new env.Readability(tarvel.prepareForReader(doc, url)).parse();
        if (!article) {
            const plain = parse(fallback);
            if (plain.body && plain.body.children.length > 1)
                article = new env.Readability(tarvel.prepareForReader(plain, url)).parse();
        }
        if (!article)
            return { content: null, title: null };

        let content = article.content;
        if (article.textContent && article.excerpt) {
            // Readability gives the excerpt as text: it goes into the heading escaped.
            const excerptText = String(article.excerpt);
            const trimmedExcerpt = excerptText.trim();
            const elided = ["…", "...", "[…]", "[...]"].some(function (ending) {
                return trimmedExcerpt.endsWith(ending);
            });
            const opening = squeezed(excerptText).slice(0, 30);
            const body = squeezed(article.textContent.slice(0, 500));
            if (!elided && !body.includes(opening))
                content = "<h3>" + escapeHTML(excerptText) + "</h3>" + content;
        }
        const title = article.title || "";
        if (content === null || content === undefined)
            return null;

        const cleaned = parse(content);
        for (const link of cleaned.querySelectorAll("a[href^='#']"))
            link.remove();
        for (const item of cleaned.querySelectorAll("li"))
            if (!item.hasChildNodes())
                item.remove();
        remove(cleaned, "img + * svg");
        const titleText = parse("<body>" + title + "</body>").body.textContent || "";
        return { content: cleaned.body.innerHTML, title: titleText };
    };

    return tarvel;
});
