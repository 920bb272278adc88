#!/usr/bin/python3
"""Render the background photo and the cup photo into assets/.

Everything is drawn from geometry and fixed random seeds, so a run on the
same Debian packages gives the same bytes.  Shapes are computed on a
supersampled grid and averaged down, which gives clean edges without any
drawing library.
"""
import os
import sys

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import jfif  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))

LIGHT = np.array([-0.48, -0.62, 0.62])
LIGHT /= np.linalg.norm(LIGHT)
HALF = LIGHT + np.array([0.0, 0.0, 1.0])
HALF /= np.linalg.norm(HALF)


def rgb(*c):
    return np.array(c, dtype=float) / 255.0


# ---------------------------------------------------------------- canvas

class Canvas:
    def __init__(self, w, h, ss, ground):
        self.w, self.h, self.ss = w, h, ss
        self.img = np.empty((h * ss, w * ss, 3))
        self.img[:] = ground
        ys, xs = np.mgrid[0:h * ss, 0:w * ss]
        self.X = (xs + 0.5) / ss
        self.Y = (ys + 0.5) / ss

    def paint(self, colour, alpha):
        """Blend colour (an RGB triple or an image) with coverage alpha."""
        a = np.clip(alpha, 0.0, 1.0)[..., None]
        self.img = self.img * (1.0 - a) + np.asarray(colour) * a

    def down(self):
        s = self.ss
        h, w = self.h, self.w
        return self.img.reshape(h, s, w, s, 3).mean(axis=(1, 3))


def blur(arr, sigma):
    """Separable Gaussian blur of a float image, edges extended."""
    if sigma <= 0:
        return arr
    r = int(np.ceil(3 * sigma))
    k = np.exp(-0.5 * (np.arange(-r, r + 1) / sigma) ** 2)
    k /= k.sum()
    out = arr
    for axis in (0, 1):
        pad = [(0, 0)] * arr.ndim
        pad[axis] = (r, r)
        p = np.pad(out, pad, mode="edge")
        acc = np.zeros_like(out)
        n = out.shape[axis]
        for i, w in enumerate(k):
            acc += w * np.take(p, np.arange(i, i + n), axis=axis)
        out = acc
    return out


def blur_mask(mask, sigma):
    return blur(mask[..., None], sigma)[..., 0]


def cov(sdf, ss):
    """Coverage of a signed distance (pixels, negative inside)."""
    return np.clip(0.5 - sdf * ss, 0.0, 1.0)


def ellipse_sdf(X, Y, cx, cy, a, b):
    dx, dy = (X - cx) / a, (Y - cy) / b
    rho = np.sqrt(dx * dx + dy * dy)
    grad = np.sqrt((dx / a) ** 2 + (dy / b) ** 2) / np.maximum(rho, 1e-9)
    return (rho - 1.0) / np.maximum(grad, 1e-9), rho


def ring(X, Y, cx, cy, a, b, width, ss):
    sdf, _ = ellipse_sdf(X, Y, cx, cy, a, b)
    return cov(np.abs(sdf) - width / 2.0, ss)


def smooth(t):
    t = np.clip(t, 0.0, 1.0)
    return t * t * (3 - 2 * t)


def lerp(a, b, t):
    t = np.asarray(t)[..., None] if np.ndim(t) else t
    return a * (1 - t) + b * t


def bezier(p, n):
    """Points of a cubic Bezier curve."""
    t = np.linspace(0, 1, n)[:, None]
    p = [np.asarray(q, float) for q in p]
    return ((1 - t) ** 3) * p[0] + 3 * ((1 - t) ** 2) * t * p[1] + \
        3 * (1 - t) * t * t * p[2] + t ** 3 * p[3]


def tube(X, Y, pts, radii):
    """Distance field of a tube of varying radius along a polyline.

    Returns the signed distance, the signed offset across the tube (-1..1),
    the unit normal direction across it and the curve parameter 0..1.
    """
    pts = np.asarray(pts, float)
    radii = np.asarray(radii, float)
    best = np.full(X.shape, np.inf)
    off = np.zeros(X.shape)
    par = np.zeros(X.shape)
    px = np.zeros(X.shape)
    py = np.zeros(X.shape)
    n = len(pts) - 1
    for i in range(n):
        p0, p1 = pts[i], pts[i + 1]
        d = p1 - p0
        ln2 = d @ d
        t = np.clip(((X - p0[0]) * d[0] + (Y - p0[1]) * d[1]) / ln2, 0, 1)
        qx, qy = p0[0] + t * d[0], p0[1] + t * d[1]
        ex, ey = X - qx, Y - qy
        dist = np.sqrt(ex * ex + ey * ey)
        r = radii[i] + t * (radii[i + 1] - radii[i])
        sd = dist - r
        nrm = np.array([-d[1], d[0]]) / np.sqrt(ln2)
        side = ex * nrm[0] + ey * nrm[1]
        upd = sd < best
        best = np.where(upd, sd, best)
        off = np.where(upd, np.clip(side / r, -1, 1), off)
        par = np.where(upd, (i + t) / n, par)
        px = np.where(upd, nrm[0], px)
        py = np.where(upd, nrm[1], py)
    return best, off, px, py, par


# ---------------------------------------------------------------- materials

def light_terms(nx, ny, nz, power):
    diff = np.clip(nx * LIGHT[0] + ny * LIGHT[1] + nz * LIGHT[2], 0, 1)
    specular = np.clip(nx * HALF[0] + ny * HALF[1] + nz * HALF[2], 0, 1) ** power
    return diff, specular


ENV_LOW = rgb(150, 170, 90)      # plantation seen in the lower half
ENV_HIGH = rgb(250, 244, 205)    # pale sky seen in the upper half


def porcelain(nx, ny, nz, base=rgb(240, 238, 232)):
    diff, specular = light_terms(nx, ny, nz, 60)
    _, sheen = light_terms(nx, ny, nz, 6)
    shadow = rgb(140, 146, 160)
    col = lerp(shadow, base, 0.2 + 0.8 * diff ** 0.75) + sheen[..., None] * 0.05
    # Glazed surfaces mirror their surroundings at grazing angles.
    fres = (1 - np.clip(nz, 0, 1)) ** 3
    env = lerp(ENV_HIGH, ENV_LOW, smooth(0.5 + ny))
    col = lerp(col, env, 0.35 * fres)
    return np.clip(col + specular[..., None] * 0.9, 0, 1)


def gold(nx, ny, nz):
    diff, specular = light_terms(nx, ny, nz, 18)
    dark = rgb(110, 72, 18)
    mid = rgb(206, 158, 62)
    col = lerp(dark, mid, diff ** 0.8)
    col = col + specular[..., None] * rgb(255, 240, 170) * 1.2
    return np.clip(col, 0, 1)


def sphere_normal(dx, dy):
    """Normal of a bulging surface from normalised offsets (-1..1)."""
    r2 = np.clip(dx * dx + dy * dy, 0, 0.999)
    return dx, dy, np.sqrt(1 - r2)


# ---------------------------------------------------------------- revolved

def revolve(cv, cx, y_base, height, radius, k, top, steps, shader):
    """Paint a surface of revolution seen from above at a slant.

    radius(h) gives the section radius for h in 0 (bottom) .. 1 (top); each
    section is an ellipse with axis ratio k, its centre height*h above
    y_base.  Sections are painted bottom to top, so a pixel ends up with
    the highest section whose outline holds it, which is the front surface.
    Returns the coverage of the whole silhouette.
    """
    X, Y = cv.X, cv.Y
    hit = np.full(X.shape, -1.0)
    hs = np.linspace(0, top, steps)
    for h in hs:
        r = radius(h)
        cy = y_base - height * h
        inside = ((X - cx) / r) ** 2 + ((Y - cy) / (r * k)) ** 2 <= 1.0
        hit = np.where(inside, h, hit)
    mask = hit >= 0
    h = np.where(mask, hit, 0)
    r = radius(h)
    xi = np.clip((X - cx) / r, -1, 1)
    dr = (radius(np.clip(h + 0.01, 0, 1)) - radius(np.clip(h - 0.01, 0, 1))) / 0.02
    slope = np.arctan2(dr, height)          # the wall leans out as it rises
    c, s = np.cos(slope), np.sin(slope)
    nz = np.sqrt(np.clip(1 - xi * xi, 0, 1))
    nx, ny, nz = xi * c, s * 0.6 + 0.3 * (1 - nz), nz * c
    ln = np.sqrt(nx * nx + ny * ny + nz * nz)
    col = shader(nx / ln, ny / ln, nz / ln, h, xi)
    # Soft edge: blur the hard section mask a touch.
    a = mask.astype(float)
    edge = blur_mask(a, 0.5)
    cv.paint(col, edge)
    return edge


# ---------------------------------------------------------------- background

def plantation(cv, rs):
    """Sky, hills and rows of tea bushes; blurred afterwards as one layer."""
    X, Y = cv.X, cv.Y
    W = cv.w
    horizon = 112.0
    sky_top, sky_low = rgb(246, 236, 178), rgb(252, 248, 222)
    t = np.clip(Y / horizon, 0, 1)
    img = lerp(sky_top, sky_low, t ** 0.8)
    glow = np.exp(-(((X - 260) / 120) ** 2 + ((Y - 30) / 80) ** 2))
    img = img + glow[..., None] * rgb(6, 6, 0)

    haze = rgb(226, 230, 196)
    # Far hills.
    hill = horizon - 10 + 5 * np.sin(X / 37.0 + 0.4) + 3 * np.sin(X / 13.0 + 2.0)
    a = smooth((Y - hill) * 1.5)
    img = lerp(img, lerp(rgb(150, 170, 120), haze, 0.55), a)
    # Shade trees standing on the far ridge.
    for tx in rs.uniform(0, W, 9):
        ty = horizon - 12 + 5 * np.sin(tx / 37.0 + 0.4) - rs.uniform(4, 10)
        r = rs.uniform(6, 11)
        d = np.sqrt(((X - tx) / r) ** 2 + ((Y - ty) / (r * 0.7)) ** 2)
        img = lerp(img, lerp(rgb(70, 100, 55), haze, 0.45), smooth((1 - d) * 3))

    # Hedge rows, far to near; spacing grows toward the viewer.  The rows
    # follow the contour of a gentle slope, so they bow a little.
    n = 15
    ys = horizon - 1 + 250 * (np.arange(n + 2) / n) ** 1.8
    light = rgb(176, 204, 80)
    mid = rgb(96, 146, 46)
    dark = rgb(24, 50, 20)
    leaf = blur_mask(rs.normal(0, 1, img.shape[:2]), 0.7 * cv.ss)
    for i in range(n + 1):
        y0, y1 = ys[i], ys[i + 1]
        gap = max(y1 - y0, 1.2)
        near = i / n
        bend = (0.00010 + 0.00022 * near) * (X - 120) ** 2 - 6 * near
        # Lumpy hedge top: a few sines whose scale shrinks with distance.
        lump = np.zeros(X.shape)
        for _ in range(4):
            f = rs.uniform(0.6, 2.2) / (6 + 14 * near)
            lump += np.sin(X * f + rs.uniform(0, 6.3)) * rs.uniform(0.5, 1.0)
        top = y0 + bend - gap * (0.30 + 0.07 * lump)
        v = (Y - top) / gap
        a = smooth((Y - top) * (2.5 - 1.5 * near))
        depth = 1 - near
        col = lerp(light, mid, smooth(v * 2.2))
        col = lerp(col, dark, smooth((v - 0.45) * 2.2))
        col = col * (1 + 0.12 * leaf * near)[..., None]
        col = lerp(col, haze, 0.60 * depth ** 1.5)
        img = lerp(img, col, a)
    return img


def table(cv, img):
    X, Y = cv.X, cv.Y
    edge = 296 + 0.01 * (X - 175)
    a = smooth((Y - edge) * 1.2)
    t = np.clip((Y - edge) / 47, 0, 1)
    wood = lerp(rgb(206, 178, 140), rgb(160, 122, 84), t)
    grain = 0.04 * np.sin(Y * 1.9 + 0.8 * np.sin(X / 23.0)) * (1 - t * 0.5)
    wood = wood * (1 + grain)[..., None]
    # A bright strip where the table edge catches the light.
    wood = wood + (np.exp(-((Y - edge - 1.5) / 1.2) ** 2) * 0.12)[..., None]
    return lerp(img, wood, a)


def tea_package(cv):
    """Red tea box standing at the right edge, a little out of focus."""
    X, Y = cv.X, cv.Y
    ss = cv.ss
    x_side, x_front = 309.0, 321.0
    top_front = 86 - 0.05 * (X - x_front)
    top_side = 80 + 0.5 * (X - x_side)
    bottom = 318 - 0.02 * (X - x_front)
    front = cov(x_front - X, ss) * cov(top_front - Y, ss) * cov(Y - bottom, ss)
    side = cov(x_side - X, ss) * cov(X - x_front, ss) * cov(top_side - Y, ss) * cov(Y - bottom - 1.5, ss)
    top = cov(x_side - X, ss) * cov(Y - np.minimum(top_side, top_front), ss) * \
        cov(np.minimum(top_side, top_front) - 6 - Y + 0.2 * (X - x_side), ss)
    layer = np.zeros(X.shape + (3,))
    alpha = np.zeros(X.shape)

    # Front face: lit from the left, gold bands, a cream label.
    t = (X - x_front) / 29.0
    f = lerp(rgb(200, 28, 24), rgb(150, 14, 14), np.clip(t, 0, 1))
    f = f * (1 - 0.15 * np.clip((Y - 86) / 232, 0, 1))[..., None]
    for yb, hb in ((118, 6), (292, 5)):
        g = cov(np.abs(Y - yb) - hb / 2, ss)
        f = lerp(f, rgb(214, 170, 70) * (1 - 0.3 * t)[..., None], g)
    lab_sdf, _ = ellipse_sdf(X, Y, 348, 196, 24, 44)
    f = lerp(f, rgb(240, 226, 190), cov(lab_sdf, ss))
    f = lerp(f, rgb(190, 150, 60), cov(np.abs(lab_sdf) - 0.9, ss))
    for yt in (168, 176, 184, 216, 224):
        stroke = cov(np.abs(Y - yt) - 1.2, ss) * cov(330 - X, ss)
        f = lerp(f, rgb(120, 20, 16), stroke * cov(lab_sdf + 3, ss))
    leaf_sdf, _ = ellipse_sdf(X, Y, 341, 199, 6, 10)
    f = lerp(f, rgb(60, 120, 40), cov(leaf_sdf, ss))
    layer = lerp(layer, f, front)
    alpha = np.maximum(alpha, front)

    s = rgb(122, 12, 12) * (0.9 + 0.1 * (X - x_side) / 12)[..., None]
    for yb, hb in ((118 - 6, 6), (292 - 1, 5)):
        g = cov(np.abs(Y - yb - 0.45 * (X - x_side)) - hb / 2, ss)
        s = lerp(s, rgb(150, 112, 40), g)
    layer = lerp(layer, s, side)
    alpha = np.maximum(alpha, side)
    layer = lerp(layer, rgb(226, 80, 66), top)
    alpha = np.maximum(alpha, top)
    return layer, alpha


TEAPOT_ANGLE = np.radians(38)
TEAPOT_CENTRE = (80.0, 84.0)


def to_local(X, Y):
    c, s = np.cos(TEAPOT_ANGLE), np.sin(TEAPOT_ANGLE)
    dx, dy = X - TEAPOT_CENTRE[0], Y - TEAPOT_CENTRE[1]
    return c * dx + s * dy, -s * dx + c * dy


def to_screen_vec(nu, nv):
    c, s = np.cos(TEAPOT_ANGLE), np.sin(TEAPOT_ANGLE)
    return c * nu - s * nv, s * nu + c * nv


def to_screen_pt(u, v):
    x, y = to_screen_vec(u, v)
    return x + TEAPOT_CENTRE[0], y + TEAPOT_CENTRE[1]


SPOUT = [(40, 14), (78, 16), (84, -22), (113, -43)]


def teapot(cv):
    """Upright teapot drawn in its own frame, rotated to pour."""
    ss = cv.ss
    U, V = to_local(cv.X, cv.Y)

    def shade_tube(pts, radii, material, gold_from=2.0):
        sd, off, px, py, par = tube(U, V, pts, radii)
        nz = np.sqrt(np.clip(1 - off * off, 0, 1))
        nu, nv = off * px, off * py
        nx, ny = to_screen_vec(nu, nv)
        col = material(nx, ny, nz)
        g = gold(nx, ny, nz)
        col = lerp(col, g, (par >= gold_from).astype(float))
        cv.paint(col, cov(sd, ss))
        return par

    # Handle: a loop on the left, with a gold line along its spine.
    phi = np.linspace(-1.65, 1.65, 40)
    handle = np.stack([-52 - 34 * np.cos(phi), -6 + 31 * np.sin(phi)], axis=1)
    hr = 5.2 - 1.2 * np.cos(phi)
    shade_tube(handle, hr, porcelain)
    sd, off, px, py, par = tube(U, V, handle, hr * 0.22)
    nx, ny = to_screen_vec(off * px, off * py)
    cv.paint(gold(nx, ny, np.sqrt(np.clip(1 - off * off, 0, 1))), cov(sd, ss) * ((par > 0.12) & (par < 0.88)))

    # Spout, gilded at its lip.
    sp = bezier(SPOUT, 36)
    sr = np.linspace(13, 4.6, 36)
    shade_tube(sp, sr, porcelain, gold_from=0.94)

    # Foot ring, gilded along its lower edge.
    foot = (np.abs(U) < 27 + (V - 38) * 0.35) & (V > 36) & (V < 51)
    foot_sdf, _ = ellipse_sdf(U, V, 0, 51, 31.5, 4.0)
    fm = (foot | (foot_sdf < 0)).astype(float)
    fx, fy = to_screen_vec(np.clip(U / 32, -1, 1), 0.3)
    fnz = np.sqrt(np.clip(1 - (U / 32) ** 2, 0.02, 1))
    col = porcelain(fx, fy, fnz)
    band = ((V > 49.3) & (foot_sdf < 0.5)).astype(float)
    col = lerp(col, gold(fx, fy, fnz), band)
    cv.paint(col, blur_mask(fm, 0.4 * ss))

    # Body: a squat ellipsoid.
    a, b = 60.0, 47.0
    bsdf, rho = ellipse_sdf(U, V, 0, 0, a, b)
    nu, nv, nz = sphere_normal(U / a, V / b)
    nx, ny = to_screen_vec(nu, nv)
    col = porcelain(nx, ny, nz)
    gm = np.zeros(U.shape)
    # Gilded bands along latitudes; they bow down as seen from above.
    w = np.sqrt(np.clip(1 - (U / a) ** 2, 0, 1))
    for v0, bow, width in ((-31, 5, 2.6), (-26, 4.5, 1.0), (31, 4, 2.2)):
        gm = np.maximum(gm, cov(np.abs(V - (v0 + bow * w)) - width / 2, ss))
    # A garland of small gilded dots between the bands.
    for k in range(-6, 7):
        uu = k * 8.5
        vv = -12 + 4 * np.sqrt(max(0, 1 - (uu / a) ** 2)) + 4 * np.cos(k * 1.3)
        d, _ = ellipse_sdf(U, V, uu, vv, 1.6, 1.6)
        gm = np.maximum(gm, cov(d, ss) * 0.9)
    col = lerp(col, gold(nx, ny, nz), gm)
    cv.paint(col, cov(bsdf, ss))

    # Lid: a dome on a gilded rim, and a gilded knob.
    dome, drho = ellipse_sdf(U, V, 0, -43, 29, 16)
    dm = cov(dome, ss) * cov(V + 43, ss)
    nu, nv, nz = sphere_normal(U / 29, (V + 43) / 16)
    nx, ny = to_screen_vec(nu, nv)
    col = porcelain(nx, ny, nz)
    col = lerp(col, gold(nx, ny, nz), cov(np.abs(drho - 0.55) * 16 - 0.8, ss))
    cv.paint(col, dm)
    # Gilded seat of the lid: only its front half shows in front of the dome.
    rim, _ = ellipse_sdf(U, V, 0, -43, 30, 6.0)
    seat = cov(np.abs(rim) - 1.7, ss) * smooth((V + 43) * 2 + 0.5)
    nx, ny = to_screen_vec(np.clip(U / 31, -1, 1), 0.3)
    cv.paint(gold(nx, ny, np.sqrt(np.clip(1 - (U / 31) ** 2, 0.05, 1))), seat)
    groove = cov(np.abs(rim - 2.3) - 0.5, ss) * smooth((V + 43) * 2)
    cv.paint(rgb(120, 110, 100), groove * 0.5)
    knob, _ = ellipse_sdf(U, V, 0, -62, 7, 6)
    nu, nv, nz = sphere_normal(U / 7, (V + 62) / 6)
    nx, ny = to_screen_vec(nu, nv)
    cv.paint(gold(nx, ny, nz), cov(knob, ss))
    stem = (np.abs(U) < 3.5) & (V > -60) & (V < -56)
    cv.paint(gold(*to_screen_vec(np.clip(U / 3.5, -1, 1), 0.0), 0.7), stem.astype(float))


def cup_and_saucer(cv):
    ss = cv.ss
    X, Y = cv.X, cv.Y
    cx = 172.0
    k = 0.245

    # Shadow of the saucer on the table.
    sh, _ = ellipse_sdf(X, Y, cx + 9, 327, 90, 20)
    cv.paint(rgb(70, 50, 30), blur_mask(cov(sh, ss), 3 * ss) * 0.45)

    # Saucer: thin edge below, shallow dish on top, gilded rim.
    edge, _ = ellipse_sdf(X, Y, cx, 320.5, 87, 21.5)
    e = cov(edge, ss)
    t = np.clip((X - cx) / 87, -1, 1)
    cv.paint(lerp(rgb(200, 196, 188), rgb(150, 148, 150), (t + 1) / 2), e)
    top, rho = ellipse_sdf(X, Y, cx, 317.5, 87, 21.3)
    dx, dy = (X - cx) / 87, (Y - 317.5) / 21.3
    # The dish rises toward its rim: the far side faces the viewer.
    slope = smooth((rho - 0.45) / 0.5) * 0.45
    nx, ny = -dx * slope, -dy * slope * 2.2
    nz = np.sqrt(np.clip(1 - nx * nx - ny * ny, 0, 1))
    col = porcelain(nx, ny, nz)
    col = lerp(col, gold(nx, ny, nz), cov(np.abs(rho - 0.975) * 21 - 0.9, ss))
    col = lerp(col, gold(nx, ny, nz) * 0.95, cov(np.abs(rho - 0.47) * 21 - 0.35, ss))
    cv.paint(col, cov(top, ss))
    # Soft shadow of the cup on the dish, away from the light.
    cs, _ = ellipse_sdf(X, Y, cx + 12, 315, 38, 9)
    cv.paint(rgb(120, 118, 120), blur_mask(cov(cs, ss), 3.5 * ss) * 0.55 * cov(top, ss))

    y_base, height = 312.0, 50.0

    def radius(h):
        h = np.asarray(h, float)
        return 26.0 + 19.0 * np.clip(h, 0, 1) ** 0.62

    # Handle on the right, behind the wall where it joins.
    phi = np.linspace(-1.75, 1.75, 40)
    hp = np.stack([cx + 38 + 17 * np.cos(phi), 284 + 14 * np.sin(phi)], axis=1)
    sd, off, px, py, par = tube(X, Y, hp, 3.4 - 0.6 * np.cos(phi))
    nz = np.sqrt(np.clip(1 - off * off, 0, 1))
    col = porcelain(off * px, off * py, nz)
    gl = cov(np.abs(off) - 0.25, ss) * ((par > 0.15) & (par < 0.85))
    col = lerp(col, gold(off * px, off * py, nz), gl)
    cv.paint(col, cov(sd, ss))

    def wall(nx, ny, nz, h, xi):
        col = porcelain(nx, ny, nz)
        g = gold(nx, ny, nz)
        band = np.zeros(h.shape)
        for h0, w in ((0.985, 0.03), (0.86, 0.012), (0.035, 0.03)):
            band = np.maximum(band, (np.abs(h - h0) < w).astype(float))
        # A small gilded sprig on the front of the cup.
        sprig = np.exp(-((xi + 0.1) / 0.05) ** 2 - ((h - 0.55) / 0.05) ** 2)
        sprig += np.exp(-((xi + 0.2) / 0.04) ** 2 - ((h - 0.62) / 0.04) ** 2)
        sprig += np.exp(-((xi - 0.0) / 0.04) ** 2 - ((h - 0.64) / 0.04) ** 2)
        band = np.maximum(band, np.clip(sprig * 1.3, 0, 1))
        return lerp(col, g, band)

    revolve(cv, cx, y_base, height, radius, k, 1.0, 160, wall)

    # Opening: inner wall, tea surface, gilded lip.
    r_top = radius(1.0)
    cy_top = y_base - height
    inner, _ = ellipse_sdf(X, Y, cx, cy_top, r_top - 1.6, (r_top - 1.6) * k)
    xi = np.clip((X - cx) / r_top, -1, 1)
    nzi = np.sqrt(np.clip(1 - xi * xi, 0, 1))
    col = porcelain(-xi, 0.5 * np.ones_like(xi), nzi * 0.8 + 0.2)
    cv.paint(col, cov(inner, ss))
    lvl = 0.78
    r_t = radius(lvl)
    cy_t = y_base - height * lvl
    tea, trho = ellipse_sdf(X, Y, cx, cy_t, r_t, r_t * k)
    dx, dy = (X - cx) / r_t, (Y - cy_t) / (r_t * k)
    tcol = lerp(rgb(150, 72, 16), rgb(92, 40, 10), smooth(np.clip(trho, 0, 1)) * 0.8 + 0.2 * (dx + 1) / 2)
    refl = np.exp(-((dx + 0.35) / 0.35) ** 2 - ((dy + 0.55) / 0.22) ** 2)
    tcol = lerp(tcol, rgb(236, 200, 130), refl * 0.6)
    # Rings where the stream lands.
    land = (cx + 13, cy_t + 1.0)
    rr = np.sqrt(((X - land[0]) / 1.0) ** 2 + ((Y - land[1]) / k) ** 2)
    ripple = (np.cos(rr * 1.3) * 0.5 + 0.5) * np.exp(-rr / 9.0)
    tcol = lerp(tcol, rgb(210, 150, 80), ripple * 0.45)
    cv.paint(tcol, cov(tea, ss) * cov(inner, ss))
    lip, lrho = ellipse_sdf(X, Y, cx, cy_top, r_top - 0.8, (r_top - 0.8) * k)
    nx = np.clip((X - cx) / r_top, -1, 1)
    ny = np.clip((Y - cy_top) / (r_top * k), -1, 1) * 0.6
    nz = np.sqrt(np.clip(1 - nx * nx - ny * ny, 0.05, 1))
    cv.paint(gold(nx, ny - 0.4, nz), cov(np.abs(lip) - 1.1, ss))
    return land


def stream(cv, land):
    ss = cv.ss
    tip = to_screen_pt(*SPOUT[3])
    d = np.array(to_screen_vec(SPOUT[3][0] - SPOUT[2][0], SPOUT[3][1] - SPOUT[2][1]))
    d /= np.linalg.norm(d)
    p0 = np.array(tip) + d * 2.0
    p3 = np.array(land)
    pts = bezier([p0, p0 + d * 14, (p3[0] + 2, p0[1] + 40), p3], 40)
    radii = np.linspace(1.7, 1.15, 40)
    sd, off, px, py, par = tube(cv.X, cv.Y, pts, radii)
    nz = np.sqrt(np.clip(1 - off * off, 0, 1))
    diff, specular = light_terms(off * px, off * py, nz, 30)
    col = lerp(rgb(120, 52, 10), rgb(196, 112, 36), diff)
    col = np.clip(col + specular[..., None] * 0.7, 0, 1)
    cv.paint(col, cov(sd, ss) * 0.92)


def background():
    rs = np.random.RandomState(20240611)
    cv = Canvas(350, 343, 3, rgb(250, 246, 220))
    far = plantation(cv, rs)
    far = blur(far, 3.0 * cv.ss)
    far = table(cv, far)
    far = blur(far, 0.8 * cv.ss)
    cv.img = far
    pkg, a = tea_package(cv)
    pkg = blur(pkg * a[..., None], 0.9 * cv.ss)
    a3 = blur_mask(a, 0.9 * cv.ss)[..., None]
    cv.img = cv.img * (1 - a3) + pkg
    land = cup_and_saucer(cv)
    teapot(cv)
    stream(cv, land)
    return finish(cv.down(), rs, grain=0.016, vignette=0.10)


# ---------------------------------------------------------------- cup photo

def cup_photo():
    rs = np.random.RandomState(1101)
    cv = Canvas(110, 110, 4, rgb(255, 255, 255))
    ss = cv.ss
    X, Y = cv.X, cv.Y
    cx, cy = 54.0, 66.0
    A, B = 50.0, 29.0
    k = B / A

    sh, _ = ellipse_sdf(X, Y, cx + 3, cy + 5, A, B)
    cv.paint(rgb(150, 150, 156), blur_mask(cov(sh, ss), 2.5 * ss) * 0.45)
    edge, _ = ellipse_sdf(X, Y, cx, cy + 2.4, A, B)
    cv.paint(rgb(40, 36, 44), cov(edge, ss))
    top, rho = ellipse_sdf(X, Y, cx, cy, A, B)
    dx, dy = (X - cx) / A, (Y - cy) / B
    slope = smooth((rho - 0.5) / 0.4) * 0.5
    nx, ny = -dx * slope, -dy * slope * 1.5
    nz = np.sqrt(np.clip(1 - nx * nx - ny * ny, 0, 1))
    col = porcelain(nx, ny, nz, base=rgb(250, 250, 250))
    # The dark rim: a wide glazed band with its own gloss.
    diff, specular = light_terms(nx, ny, nz, 25)
    dark = lerp(rgb(22, 24, 48), rgb(52, 58, 96), diff) + specular[..., None] * 0.6
    col = lerp(col, np.clip(dark, 0, 1), cov(-(rho - 0.86) * B, ss))
    col = lerp(col, rgb(200, 200, 205), cov(np.abs(rho - 0.5) * B - 0.3, ss) * 0.6)
    cv.paint(col, cov(top, ss))

    # Two sugar cubes at the front left of the saucer.
    def cube(x0, y0, s, rot):
        c, sn = np.cos(rot), np.sin(rot)
        # Top face as a rhombus, two side faces below it.
        ex = np.array([c, sn * k]) * s
        ey = np.array([-sn, c * k]) * s
        hgt = s * 0.85
        shadow, _ = ellipse_sdf(X, Y, x0 + 2 + ex[0] / 2 + ey[0] / 2, y0 + hgt + 1 + (ex[1] + ey[1]) / 2, s * 0.8, s * 0.45)
        cv.paint(rgb(120, 120, 130), blur_mask(cov(shadow, ss), 1.2 * ss) * 0.5)

        def quad(p, q, r_, s_):
            pts = [p, q, r_, s_]
            inside = np.ones(X.shape, bool)
            for i in range(4):
                a, b = pts[i], pts[(i + 1) % 4]
                inside &= (b[0] - a[0]) * (Y - a[1]) - (b[1] - a[1]) * (X - a[0]) >= 0
            return inside.astype(float)

        p0 = np.array([x0, y0])
        tp = [p0, p0 + ex, p0 + ex + ey, p0 + ey]
        down = np.array([0, hgt])
        faces = [
            (quad(tp[3], tp[2], tp[2] + down, tp[3] + down), rgb(226, 224, 218)),
            (quad(tp[2], tp[1], tp[1] + down, tp[2] + down), rgb(196, 194, 192)),
            (quad(*tp), rgb(252, 251, 246)),
        ]
        for m, colour in faces:
            tex = blur_mask(rs.normal(0, 1, X.shape), 0.5 * ss)
            cv.paint(colour * (1 + 0.05 * tex)[..., None], m)

    cube(13, 63, 9, -0.3)
    cube(26, 71, 9, 0.2)

    # Teaspoon on the right of the saucer, handle running off toward the rim.
    ang = np.radians(-28)
    ux, uy = np.cos(ang), np.sin(ang)
    bx, by = 72.0, 84.0
    lx, ly = (X - bx) * ux + (Y - by) * uy, -(X - bx) * uy + (Y - by) * ux
    sh = ((lx - 1) / 7.5) ** 2 + ((ly - 2.5) / 4.2) ** 2
    cv.paint(rgb(140, 140, 150), blur_mask((sh < 1).astype(float), 1 * ss) * 0.4)
    bowl = np.sqrt((lx / 7.5) ** 2 + (ly / 4.3) ** 2)
    nxs, nys, nzs = sphere_normal(-lx / 7.5 * 0.9, -ly / 4.3 * 0.9)
    diff, specular = light_terms(nxs, nys, nzs, 20)
    silver = lerp(rgb(110, 114, 124), rgb(222, 226, 232), diff) + specular[..., None] * 0.8
    cv.paint(np.clip(silver, 0, 1), cov((bowl - 1) * 4.3, ss))
    hl = cov(np.abs(ly) - (1.1 + 0.5 * np.clip((lx - 8) / 28, 0, 1)), ss) * cov(8 - lx, ss) * cov(lx - 35, ss)
    shine = np.exp(-((ly + 0.5) / 0.6) ** 2)
    cv.paint(np.clip(lerp(rgb(150, 154, 164), rgb(245, 246, 250), shine), 0, 1), hl)

    # The cup.
    ccx, y_base, height = 50.0, 62.0, 15.0

    def radius(h):
        h = np.asarray(h, float)
        return 17.0 + 11.0 * np.clip(h, 0, 1) ** 0.7

    cs, _ = ellipse_sdf(X, Y, ccx + 4, y_base + 3, 21, 12)
    cv.paint(rgb(150, 150, 160), blur_mask(cov(cs, ss), 2.0 * ss) * 0.5 * cov(top, ss))
    phi = np.linspace(-1.8, 1.8, 30)
    hp = np.stack([ccx + 26 + 9 * np.cos(phi), 54 + 6.5 * np.sin(phi)], axis=1)
    sd, off, px, py, par = tube(X, Y, hp, np.full(30, 2.3))
    nz = np.sqrt(np.clip(1 - off * off, 0, 1))
    cv.paint(porcelain(off * px, off * py, nz, base=rgb(252, 252, 252)), cov(sd, ss))

    def wall(nx, ny, nz, h, xi):
        col = porcelain(nx, ny, nz, base=rgb(252, 252, 252))
        band = (np.abs(h - 0.97) < 0.04).astype(float)
        diff, specular = light_terms(nx, ny, nz, 25)
        dark = np.clip(lerp(rgb(22, 24, 48), rgb(60, 66, 104), diff) + specular[..., None] * 0.5, 0, 1)
        return lerp(col, dark, band)

    revolve(cv, ccx, y_base, height, radius, k, 1.0, 80, wall)
    r_top = radius(1.0)
    cy_top = y_base - height
    inner, _ = ellipse_sdf(X, Y, ccx, cy_top, r_top - 1.2, (r_top - 1.2) * k)
    xi = np.clip((X - ccx) / r_top, -1, 1)
    cv.paint(porcelain(-xi, 0.5 * np.ones_like(xi), np.sqrt(np.clip(1 - xi * xi, 0, 1)) * 0.8 + 0.2,
                       base=rgb(252, 252, 252)), cov(inner, ss))
    lvl = 0.72
    r_t = radius(lvl)
    cy_t = y_base - height * lvl
    tea, trho = ellipse_sdf(X, Y, ccx, cy_t, r_t, r_t * k)
    dx, dy = (X - ccx) / r_t, (Y - cy_t) / (r_t * k)
    tcol = lerp(rgb(176, 84, 20), rgb(104, 44, 10), smooth(np.clip(trho, 0, 1)))
    refl = np.exp(-((dx + 0.3) / 0.3) ** 2 - ((dy + 0.45) / 0.25) ** 2)
    tcol = lerp(tcol, rgb(250, 226, 180), refl * 0.7)
    cv.paint(tcol, cov(tea, ss) * cov(inner, ss))
    lip, _ = ellipse_sdf(X, Y, ccx, cy_top, r_top - 0.6, (r_top - 0.6) * k)
    cv.paint(rgb(236, 236, 240), cov(np.abs(lip) - 0.6, ss))
    return finish(cv.down(), rs, grain=0.006, vignette=0.0, keep_white=True)


# ---------------------------------------------------------------- finish

def finish(img, rs, grain, vignette, keep_white=False):
    h, w, _ = img.shape
    ys, xs = np.mgrid[0:h, 0:w]
    r = np.sqrt(((xs - w / 2) / (w / 2)) ** 2 + ((ys - h / 2) / (h / 2)) ** 2)
    img = img * (1 - vignette * np.clip(r - 0.5, 0, 1) ** 1.5)[..., None]
    lum = rs.normal(0, grain, (h, w, 1))
    chroma = rs.normal(0, grain * 0.35, (h, w, 3))
    noise = lum + chroma
    if keep_white:
        # Paper-white ground stays clean, as a studio shot would.
        noise = noise * (img.min(axis=2, keepdims=True) < 0.985)
    img = np.clip(img + noise, 0, 1)
    return Image.fromarray((img * 255 + 0.5).astype(np.uint8), "RGB")


def main():
    out = os.path.join(ROOT, "assets")
    os.makedirs(out, exist_ok=True)
    q1 = jfif.write_exact(background(), os.path.join(out, "background.jpg"), 21803, (1, 2))
    q2 = jfif.write_exact(cup_photo(), os.path.join(out, "cup.jpg"), 2925, (1, 1))
    print("background.jpg quality %d, cup.jpg quality %d" % (q1, q2))


if __name__ == "__main__":
    main()
