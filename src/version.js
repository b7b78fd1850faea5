var APP_VERSION = '0.1.0';
