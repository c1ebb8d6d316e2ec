// The font families of the root layout, bundled with the pages (nothing is fetched at run time).
// Each stylesheet declares its family in every published subset; the browser loads only the
// subsets a page's text needs.
import '@fontsource/ibm-plex-sans/400.css';
import '@fontsource/ibm-plex-sans/500.css';
import '@fontsource/ibm-plex-sans/600.css';
import '@fontsource/ibm-plex-sans/700.css';
import '@fontsource/ibm-plex-mono/400.css';
import '@fontsource/ibm-plex-mono/500.css';
import '@fontsource/ibm-plex-mono/600.css';
import '@fontsource-variable/fraunces';
import '@fontsource-variable/playfair-display';
import '@fontsource-variable/eb-garamond';
import '@fontsource-variable/cormorant';
import '@fontsource-variable/lora';
import '@fontsource/merriweather/400.css';
import '@fontsource/merriweather/700.css';
import '@fontsource/merriweather/900.css';
import '@fontsource-variable/inter';
import '@fontsource-variable/work-sans';
import '@fontsource/source-sans-3/400.css';
import '@fontsource/source-sans-3/600.css';
import '@fontsource/source-sans-3/700.css';
import '@fontsource/source-sans-3/900.css';
import '@fontsource-variable/oswald';
import '@fontsource/bebas-neue/400.css';
import '@fontsource/archivo-black/400.css';
import './fonts.css';
