import { describe, expect, it } from "vitest";
import { previewPolicy, renderLivePreview } from "./live-preview-render";

function page(text: string, kind: "markdown" | "html" = "markdown", revision = 7): Document {
  return new DOMParser().parseFromString(renderLivePreview(text, kind, "dark", revision), "text/html");
}

describe("renderLivePreview", () => {
  it("puts its policy first in the head, with the revision, and the theme's style for Markdown only", () => {
    const md = page("# Title\n", "markdown", 12);
    const policy = md.head.firstElementChild!;
    expect(policy.getAttribute("http-equiv")).toBe("Content-Security-Policy");
    expect(policy.getAttribute("content")).toBe(previewPolicy);
    expect(policy.getAttribute("data-brightquill-preview")).toBe("12");
    expect(md.head.querySelector("style")?.textContent).toContain("#181a1e");
    const html = page("<html><head><style>p{}</style></head><body><p>x</p></body></html>", "html");
    expect(html.head.firstElementChild!.getAttribute("http-equiv")).toBe("Content-Security-Policy");
    expect([...html.head.querySelectorAll("style")].map((s) => s.textContent)).toEqual(["p{}"]);
  });

  it("marks Markdown blocks with the offset of their first source line", () => {
    const text = "# Head\n\nfirst line\nsecond line\n\n- item\n";
    const doc = page(text);
    expect(doc.querySelector("h1")?.getAttribute("data-brightquill-source")).toBe("0");
    expect(doc.querySelector("p")?.getAttribute("data-brightquill-source")).toBe(String(text.indexOf("first")));
    expect(doc.querySelector("li")?.getAttribute("data-brightquill-source")).toBe(String(text.indexOf("- item")));
  });

  it("turns task markers into disabled check boxes", () => {
    const doc = page("- [x] done\n- [ ] open\n- [X]\tbig\n- text [x] not first\n");
    const items = [...doc.querySelectorAll("li")];
    const boxes = items.map((li) => li.querySelector("input"));
    expect(boxes.map((b) => b && [b.disabled, b.checked])).toEqual([[true, true], [true, false], [true, true], null]);
    expect(items[0]!.textContent).toBe(" done");
  });

  it("shows raw HTML in Markdown as text", () => {
    const doc = page("<script>alert(1)</script>\n\ntext <b>bold</b>\n");
    expect(doc.querySelector("script")).toBeNull();
    expect(doc.body.textContent).toContain("<script>alert(1)</script>");
    expect(doc.querySelector("b")).toBeNull();
  });

  it("removes from HTML whatever could run, fetch or navigate, and marks each element's start tag", () => {
    const text =
      '<p data-brightquill-source="99" onclick="x()">a <a href="https://example.com" ping="p">out</a> <a href="#usage">in</a></p>' +
      '<script>alert(1)</script><iframe src="x"></iframe><template><b>t</b></template><object></object>' +
      '<svg><a href="#x"><text>s</text></a><a xlink:href="https://example.com/svg"><text>t</text></a><animate attributeName="href"/><set attributeName="href"/></svg>' +
      '<form action="/go"><button formaction="/b">b</button></form><img src="data:image/png;base64,AA=="><img src="https://example.com/i.png">' +
      '<base href="https://example.com/"><link rel="stylesheet" href="x.css"><meta http-equiv="refresh" content="0">';
    const doc = page(text, "html");
    expect(doc.querySelectorAll("script, iframe, template, object, animate, set, base, link").length).toBe(0);
    expect(doc.querySelectorAll("meta").length).toBe(1); // the policy only
    const p = doc.querySelector("p")!;
    expect(p.getAttribute("onclick")).toBeNull();
    expect(p.getAttribute("data-brightquill-source")).toBe("0");
    const links = [...doc.querySelectorAll("a")].map((a) => [a.getAttribute("href"), a.getAttribute("ping")]);
    expect(links).toEqual([[null, null], ["about:srcdoc#usage", null], ["about:srcdoc#x", null], [null, null]]);
    expect([...doc.querySelectorAll("svg a")].map((a) => a.getAttributeNS("http://www.w3.org/1999/xlink", "href"))).toEqual([null, null]);
    expect(doc.querySelector("form")!.getAttribute("action")).toBeNull();
    expect(doc.querySelector("button")!.getAttribute("formaction")).toBeNull();
    expect(doc.querySelectorAll("img").length).toBe(2);
    expect(doc.querySelector("button")!.getAttribute("data-brightquill-source")).toBe(String(text.indexOf("<button")));
  });

  it("keeps an attribute that loads something only with a data: URL, and drops a script URL from any attribute", () => {
    const doc = page(
      '<img id="net" src="http://example.com/i.png" srcset="data:image/png;base64,AA== 1x, http://example.com/y.png 2x">' +
        '<img id="inline" src=" data:image/png;base64,AA=="><video poster="//example.com/p.png"></video><table background="x.png"></table>' +
        '<div id="d" xlink:href="javascript:alert(1)" title="java&#x09;script:alert(1)" data-x="kept"></div><param by="JaVaScRiPt:x">',
      "html",
    );
    expect(doc.getElementById("net")!.getAttributeNames().sort()).toEqual(["data-brightquill-source", "id"]);
    expect(doc.getElementById("inline")!.getAttribute("src")).toBe(" data:image/png;base64,AA==");
    expect(doc.querySelector("video")!.hasAttribute("poster")).toBe(false);
    expect(doc.querySelector("table")!.hasAttribute("background")).toBe(false);
    expect(doc.getElementById("d")!.getAttributeNames().sort()).toEqual(["data-brightquill-source", "data-x", "id"]);
    expect(doc.querySelector("param")!.hasAttribute("by")).toBe(false);
    expect(page("![i](http://example.com/i.png) ![d](data:image/png;base64,AA==)").querySelectorAll("img[src]").length).toBe(1);
  });
});
