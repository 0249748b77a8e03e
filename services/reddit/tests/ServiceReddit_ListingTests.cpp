/*
 * Pins how Reddit's JSON answers decode into Listing, About and Me and encode back. Sample
 * documents cover full answers, while small builders make posts with just the needed keys so that
 * a case can break one thing at a time. Decoding is all or nothing: one bad post fails its
 * listing, and the error gives the path to the bad value without quoting the value. The last tests
 * cover the nesting limit of crossposts and the round trip through to_json.
 */
#include <string>

#include <gtest/gtest.h>

#include "services/common/testsupport/ServiceDocuments.h"
#include "services/reddit/ServiceReddit_Listing.h"

namespace tarvel {
namespace {

using services::JSON;

JSON document(std::string_view name) {
    return test::serviceDocument("reddit", name, "ServiceRedditListingTests");
}

// Holds a set of keys that is enough to decode, with no optional ones. Tests erase or overwrite a
// key to get a single fault, so a new required field has to be added here as well.
JSON minimalPost(std::string_view id) {
    return JSON{{"name", "t3_" + std::string(id)},
                {"id", id},
                {"created", 1700000000},
                {"subreddit", "s"},
                {"title", "T"},
                {"permalink", "/r/s/comments/" + std::string(id) + "/t/"},
                {"author", "a"},
                {"subreddit_name_prefixed", "r/s"}};
}

// Wraps the posts in their given order, so a post's position is the index that error paths show.
JSON listingOf(std::vector<JSON> posts) {
    auto children = JSON::array();
    for (auto& post : posts)
        children.push_back(JSON{{"kind", "t3"}, {"data", std::move(post)}});
    return JSON{{"kind", "Listing"}, {"data", {{"children", std::move(children)}}}};
}

// The variants are passed in because an image needs that key even when it holds nothing.
JSON previewImage(JSON variants) {
    return JSON{{"source", {{"url", "https://i.example/p.jpg"}, {"width", 640}}}, {"variants", std::move(variants)}};
}

// A post whose crosspost parents nest `levels` deep.
JSON crosspostChain(int levels) {
    auto post = minimalPost("p0");
    // Each round wraps the previous post as the only parent of a new one. Two levels give p2
    // holding p1 holding p0, so the outermost id carries the level count.
    for (int level = 1; level <= levels; ++level) {
        auto child = minimalPost("p" + std::to_string(level));
        child["crosspost_parent"] = "t3_p0";
        child["crosspost_parent_list"] = JSON::array({std::move(post)});
        post = std::move(child);
    }
    return post;
}

TEST(ServiceRedditListing, DecodesTheDocumentedAnswerShapes) {
    auto text = ServiceReddit::Listing::from_json(document("listing-text-post.json"));
    ASSERT_TRUE(text) << text.error().detail;
    ASSERT_EQ(text->data.children.size(), 1u);
    // The data of a child is held through a pointer, hence the extra dereference here and below.
    const auto& post = *text->data.children[0].data;
    EXPECT_EQ(post.id, "1a2b3c");
    EXPECT_EQ(post.subreddit_name_prefixed, "r/apple");
    EXPECT_EQ(post.created, 1700000000.0);
    EXPECT_EQ(text->data.after, "t3_1a2b3d");
    EXPECT_EQ(text->data.before, std::nullopt) << "null is absent";
    EXPECT_EQ(post.secure_media.has_value(), false) << "null is absent";
    // An empty object counts as present, in contrast to null, so only its content is absent.
    ASSERT_TRUE(post.secure_media_embed) << "{} is an embed";
    EXPECT_EQ(post.secure_media_embed->content, std::nullopt);

    auto gallery = ServiceReddit::Listing::from_json(document("listing-gallery.json"));
    ASSERT_TRUE(gallery) << gallery.error().detail;
    const auto& media = *gallery->data.children[0].data->media_metadata;
    ASSERT_EQ(media.size(), 3u);
    EXPECT_FALSE(media.at("m2").s) << "a failed medium has no full size";
    EXPECT_EQ(media.at("m1").p->size(), 2u);
    // The items list keeps its three entries although one medium, m2, has no full size. Decoding
    // does not drop it.
    EXPECT_EQ(gallery->data.children[0].data->gallery_data->items->size(), 3u);

    auto variants = ServiceReddit::Listing::from_json(document("listing-preview-variants.json"));
    ASSERT_TRUE(variants) << variants.error().detail;
    const auto& first = variants->data.children[0].data->preview->images[0].variants;
    EXPECT_EQ(first.gif->source.url, "https://preview.redd.it/frisbee.gif?s=3");
    EXPECT_EQ(first.mp4->source.width, 480);

    auto crosspost = ServiceReddit::Listing::from_json(document("listing-crosspost.json"));
    ASSERT_TRUE(crosspost) << crosspost.error().detail;
    // The list of parents is narrowed to the one that crosspost_parent names, and here that match
    // exists.
    const auto parents = crosspost->data.children[0].data->crosspostParent();
    ASSERT_EQ(parents.size(), 1u);
    EXPECT_EQ(parents[0]->author, "sched_dev");

    for (const auto* name : {"listing-link-post.json", "listing-hosted-video.json"}) {
        SCOPED_TRACE(name);
        auto listing = ServiceReddit::Listing::from_json(document(name));
        EXPECT_TRUE(listing) << listing.error().detail;
    }

    auto about = ServiceReddit::About::from_json(document("about.json"));
    ASSERT_TRUE(about) << about.error().detail;
    EXPECT_EQ(about->data.title, "Apple news and discussion");
    EXPECT_EQ(about->data.name, "t5_2qh1f");

    auto me = ServiceReddit::Me::from_json(document("me.json"));
    ASSERT_TRUE(me) << me.error().detail;
    EXPECT_EQ(me->id, "9zx8y7");
    EXPECT_EQ(me->name, "reader_one");
}

TEST(ServiceRedditListing, OneBadPostFailsTheWholeListingAndTheErrorSaysWhereNotWhat) {
    struct Case {
        const char* name;
        std::function<void(JSON& post)> change;
        const char* detail; // nullptr: decodes
    };
    // An optional key may be absent or null but not of another type: a null url would pass, the
    // number 5 does not. A required key set to null is reported as missing. An empty variants
    // object decodes, while an image without the key fails.
    const Case cases[] = {
        {"untouched", [](JSON&) {}, nullptr},
        {"no permalink", [](JSON& post) { post.erase("permalink"); }, "data.children[3].data.permalink: missing"},
        {"no prefixed community", [](JSON& post) { post.erase("subreddit_name_prefixed"); },
         "data.children[3].data.subreddit_name_prefixed: missing"},
        {"required key null", [](JSON& post) { post["author"] = nullptr; }, "data.children[3].data.author: missing"},
        {"optional key of the wrong type", [](JSON& post) { post["url"] = 5; },
         "data.children[3].data.url: expected text"},
        {"optional keys null", [](JSON& post) { post["preview"] = post["secure_media"] = post["selftext"] = nullptr; },
         nullptr},
        {"variants empty",
         [](JSON& post) {
             post["preview"] = {{"images", {previewImage(JSON::object())}}};
         },
         nullptr},
        {"variants missing",
         [](JSON& post) {
             auto image = previewImage(JSON::object());
             image.erase("variants");
             post["preview"] = {{"images", {image}}};
         },
         "data.children[3].data.preview.images[0].variants: missing"},
        {"crosspost parent without id",
         [](JSON& post) {
             auto parent = minimalPost("q");
             parent.erase("id");
             post["crosspost_parent_list"] = {parent};
         },
         "data.children[3].data.crosspost_parent_list[0].id: missing"},
        {"gallery medium of the wrong type",
         [](JSON& post) {
             // The expected path names the medium by position, [0], not by its key "m1", so a key
             // taken from the answer does not get into the error.
             post["media_metadata"] = {{"m1", {{"s", 1}}}};
         },
         "data.children[3].data.media_metadata[0].s: expected an object"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The id is a marker. It also ends up in the name and the permalink, and the checks below
        // look for it in the error texts.
        auto bad = minimalPost("secret-value");
        c.change(bad);
        // The changed post comes after three good ones, which is why the expected paths start at
        // children[3].
        auto listing =
            ServiceReddit::Listing::from_json(listingOf({minimalPost("a"), minimalPost("b"), minimalPost("c"), bad}));
        if (!c.detail) {
            ASSERT_TRUE(listing) << listing.error().detail;
            EXPECT_EQ(listing->data.children.size(), 4u);
            continue;
        }
        ASSERT_FALSE(listing);
        EXPECT_EQ(listing.error().domain, services::kDecodingErrorDomain);
        // Searching backwards from position 0 can match only at the start, so this compares a
        // prefix and leaves room for further text after it.
        EXPECT_EQ(listing.error().detail.rfind(c.detail, 0), 0u) << listing.error().detail;
        EXPECT_EQ(listing.error().detail.find("secret"), std::string::npos);
        EXPECT_EQ(listing.error().message.find("secret"), std::string::npos);
    }

    auto empty = ServiceReddit::Listing::from_json(listingOf({}));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->data.children.empty());
    // An empty children array is a valid listing, but a data object without the key is not.
    EXPECT_FALSE(ServiceReddit::Listing::from_json(JSON{{"kind", "Listing"}, {"data", JSON::object()}}))
        << "children is required";
}

TEST(ServiceRedditListing, RefusesCrosspostsNestedDeeperThanEightLevels) {
    // Eight levels still decode: p8 is the outermost post and its direct parent is p7.
    auto eight = ServiceReddit::LinkData::from_json(crosspostChain(8));
    ASSERT_TRUE(eight) << eight.error().detail;
    EXPECT_EQ((*eight)->crosspost_parent_list->front()->id, "p7");

    auto nine = ServiceReddit::Listing::from_json(listingOf({crosspostChain(9)}));
    ASSERT_FALSE(nine);
    // The error sits on the list that would open the ninth level. The path therefore has eight
    // steps through parent [0] and ends with the ninth list's name, without an index.
    std::string path = "data.children[0].data";
    for (int level = 0; level < 8; ++level)
        path += ".crosspost_parent_list[0]";
    EXPECT_EQ(nine.error().detail.rfind(path + ".crosspost_parent_list: ", 0), 0u) << nine.error().detail;
}

TEST(ServiceRedditListing, AboutAndProfileKeys) {
    // The data object is required but both of its fields are optional, so {"data": {}} decodes and
    // an answer without data does not.
    auto bare = ServiceReddit::About::from_json(JSON{{"data", JSON::object()}});
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->data.title, std::nullopt);
    EXPECT_EQ(bare->data.name, std::nullopt);
    EXPECT_FALSE(ServiceReddit::About::from_json(JSON{{"kind", "t5"}}));

    EXPECT_FALSE(ServiceReddit::Me::from_json(JSON{{"id", "1"}}));
    EXPECT_FALSE(ServiceReddit::Me::from_json(JSON{{"name", "n"}}));
    // The id has to be text; the number 1 is not converted.
    EXPECT_FALSE(ServiceReddit::Me::from_json(JSON{{"id", 1}, {"name", "n"}}));
}

TEST(ServiceRedditListing, EncodesBackWithAbsentFieldsLeftOut) {
    for (const auto* name : {"listing-text-post.json", "listing-link-post.json", "listing-hosted-video.json",
                             "listing-gallery.json", "listing-crosspost.json", "listing-preview-variants.json"}) {
        SCOPED_TRACE(name);
        auto listing = ServiceReddit::Listing::from_json(document(name));
        ASSERT_TRUE(listing) << listing.error().detail;
        const auto encoded = listing->to_json();
        // This searches the whole encoded text, so a sample document whose own text contained the
        // word would fail here too.
        EXPECT_EQ(encoded.dump().find("null"), std::string::npos);
        // The encoded form is compared with its own re-encoding rather than with the document,
        // because unnamed and null keys are gone after the first pass.
        auto again = ServiceReddit::Listing::from_json(encoded);
        ASSERT_TRUE(again) << again.error().detail;
        EXPECT_EQ(again->to_json(), encoded);
    }

    // The loop above has already stopped the test if this document does not decode.
    auto text = ServiceReddit::Listing::from_json(document("listing-text-post.json"));
    const auto post = text->data.children[0].data->to_json();
    EXPECT_FALSE(post.contains("secure_media"));
    EXPECT_FALSE(post.contains("status")) << "keys not named are not kept";
    // An embed that was present but empty is written back as {}, so present and absent stay
    // distinct through the round trip.
    EXPECT_EQ(post.at("secure_media_embed"), JSON::object());

    const auto me = ServiceReddit::Me{.id = "1", .name = "n"};
    EXPECT_EQ(me.to_json(), (JSON{{"id", "1"}, {"name", "n"}}));
}

} // namespace
} // namespace tarvel
